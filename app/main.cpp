// zabro: reads the command line, sets up the window or the headless runner,
// runs the game, and hands back its exit status.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/journal.h"
#include "app/journal_session.h"
#include "app/online_play.h"
#include "app/replica.h"
#include "app/resume.h"
#include "app/state_json.h"
#include "computer/player.h"
#include "platform/cp437.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/warm_memory.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"

#ifdef ZABRO_HAS_WINDOW   // set by the build when the window module is built
#include "hosts/window/window_module.h"
#endif

namespace {

constexpr int BadUsage = 2;
constexpr int NoWindow = 1;

#ifdef ZABRO_HAS_WINDOW
// The text screen's code page 437 for the terminal; control codes as blanks.
std::string Cp437ToUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 32 ? U' ' : b < 128 ? static_cast<char32_t>(b) : Cp437ToUnicode[b]);
    }
    return out;
}
#endif

int BadUsageExit(const std::string& what) {
    std::fprintf(stderr, "zabro: %s\nTry 'zabro --help'.\n", what.c_str());
    return BadUsage;
}

// --help and --version: text nobody received is a failure too (a full disk,
// a closed pipe).
int PrintText(const std::string& text) {
    bool ok = std::fputs(text.c_str(), stdout) >= 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
    if (ok) return 0;
    std::fprintf(stderr, "zabro: cannot write to standard output: %s\n", std::strerror(errno));
    return platform::headless::IncompleteOutput;
}

int RunHeadless(CommandLine& line, platform::headless::HeadlessOptions options, Journal* replay) {
    options.checkedScript = replay ? std::move(replay->text) : std::move(line.keyScript);
    options.stateJson = GameStateJson;
    // A recorded game needs a seed to replay from; without --record the
    // shuffles follow the clock as ever.
    JournalSettings settings = replay ? replay->settings : JournalSettings{};
    std::optional<RecordTo> record;
    if (!replay && !line.recordPath.empty()) settings = NewGameSettings(line);
    if (replay || !line.recordPath.empty()) platform::ConfigureRandom({settings.seed, settings.deck});
    if (!line.recordPath.empty()) record.emplace(line.recordPath, settings);
    platform::headless::HeadlessHost host(std::move(options));
    platform::SetHost(&host);
    int status = RunProgram(RunGame);
    host.Finish(status);
    platform::SetHost(nullptr);
    return host.ExitStatus(status);
}

OnlineOptions OnlineFrom(CommandLine& line) {
    OnlineOptions options;
    options.url = line.openTable ? line.serverUrl : line.joinUrl;
    options.open = line.openTable;
    options.watch = line.watch;
    options.name = line.name;
    if (options.name.empty()) {
        // The login name, as far as a seat's name may hold it.
        const char* user = std::getenv("USER");
        for (const char* c = user ? user : ""; *c && options.name.size() < 10; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) options.name += *c;
        if (options.name.empty()) options.name = "Player";
    }
    options.seats = line.seats;
    options.computer = line.computers;
    options.tableLevel = ComputerLevelNames[line.level];
    options.slides = line.slides;
    options.fast = line.fast;
    if (line.levelGiven) options.level = ComputerLevelNames[line.level];
    options.headless = line.headless;
    options.keysSentPath = line.keysSentPath;
    platform::headless::ParseKeyScript(line.keyScript.View(), options.script);
    return options;
}

int PlayOnlineHeadless(CommandLine& line, platform::headless::HeadlessOptions outputs) {
    OnlineOptions online = OnlineFrom(line);
    outputs.stateJson = GameStateJson;
    platform::headless::HeadlessHost host(std::move(outputs));
    return PlayOnline(online, host, &host);
}

#ifdef ZABRO_HAS_WINDOW
// Sets only what the window backend offers.
void ApplyWindowOptions(platform::sdl::Options& options, const CommandLine& line) {
    options.fullscreen = line.fullscreen;
    if (line.scale) options.scale = *line.scale;
}
#endif

int RunInWindow([[maybe_unused]] CommandLine& line, [[maybe_unused]] const Journal* replay) {
#ifdef ZABRO_HAS_WINDOW
    platform::sdl::Options options{};
    ApplyWindowOptions(options, line);
    std::unique_ptr<platform::Host> host = platform::OpenWindowHost(options);
    if (!host) return NoWindow;   // the loader or the backend has said why
    int status = 0;
    if (!line.joinUrl.empty() || line.openTable) {
        OnlineOptions online = OnlineFrom(line);
        online.catchUpFast = true;
        status = PlayOnline(online, *host, nullptr);
    } else {
        status = replay ? ReplayInWindow(*host, *replay, line) : PlayInWindow(*host, line);
    }
    host.reset();
    // The closing text stays in the terminal once the window is gone.
    std::vector<std::string> lines = platform::TextScreenLines();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const auto& text : lines) std::printf("%s\n", Cp437ToUtf8(text).c_str());
    return status;
#else
    std::fprintf(stderr, "zabro: this build has no window; use --headless\n");
    return NoWindow;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // A headless game is over in milliseconds; mapping in its memory at once
    // is cheaper than page by page.
    if (std::find(arguments.begin(), arguments.end(), "--headless") != arguments.end()) {
        const bool outputs = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
            for (std::string_view option : {"--audio", "--trace", "--screenshot", "--state-out", "--record"})
                if (argument.starts_with(option)) return true;
            return false;
        });
        platform::headless::WarmMemory(outputs);
    }
    if (std::string error = ParseCommandLine(arguments, line); !error.empty())
        return BadUsageExit(error);
    if (line.help) return PrintText(UsageText());
    if (line.version) return PrintText(std::string("zabro ") + ProgramVersion + "\n");
    std::optional<Journal> replay;
    if (!line.replayPath.empty()) {
        replay.emplace();
        const std::string shown = platform::ShownPath(line.replayPath);
        if (std::string wrong = ReadJournalFile(line.replayPath, *replay); !wrong.empty())
            return BadUsageExit("the journal '" + shown + "' " + wrong);
        if (replay->lastKeyLost)
            std::fprintf(stderr, "zabro: the journal '%s' ends inside a key: that last key is lost\n", shown.c_str());
    }
    if (!line.recordPath.empty()) {
        // Only a check: the journal writer starts the record once the game
        // runs, so a bad call leaves no file behind.
        const bool existed = access(line.recordPath.c_str(), F_OK) == 0;
        std::FILE* record = std::fopen(line.recordPath.c_str(), "ab");
        if (!record)
            return BadUsageExit("cannot create '" + platform::ShownPath(line.recordPath) + "': " + std::strerror(errno));
        std::fclose(record);
        if (!existed) std::remove(line.recordPath.c_str());
    }
    if (line.replica) return RunReplica(line.statePath);
    platform::headless::HeadlessOptions outputs;
    if (std::string error = OpenOutputFiles(line, outputs); !error.empty()) return BadUsageExit(error);
    // A headless run is stopped by a signal from here on, with its outputs
    // written. (Until now a signal ends the program as usual: waiting for a
    // pipe's other end, say. The outputs have no names yet to leave behind.)
    if (line.headless) platform::headless::StopRunsOnSignals();

    platform::ResetRuntime();
    platform::ConfigureRandom({line.seed, line.deck});
    game.computerRows = static_cast<int16>(line.computers);
    game.computerLevel = static_cast<byte>(line.level);
    if (replay) ApplyGameSettings(replay->settings);
    // The computer's chance comes from the seed, or from the clock like the
    // shuffles; in the window its keys come at a pace a person can follow. A
    // replayed journal holds its keys already.
    if (!replay) {
        computer::Settings settings;
        settings.seed = line.seed ? *line.seed : static_cast<std::uint64_t>(std::time(nullptr));
        if (!line.headless) {
            settings.pauseMs = 600;
            settings.fastPauseMs = 300;
        }
        computer::Install(settings);
    }
    if (line.headless && (!line.joinUrl.empty() || line.openTable)) {
        computer::Uninstall();
        return PlayOnlineHeadless(line, std::move(outputs));
    }
    Journal* journal = replay ? &*replay : nullptr;
    return line.headless ? RunHeadless(line, std::move(outputs), journal) : RunInWindow(line, journal);
}
