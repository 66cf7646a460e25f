// zabro: reads the command line, sets up the window or the headless runner,
// runs the game, and hands back its exit status.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/journal.h"
#include "app/journal_session.h"
#include "app/resume.h"
#include "app/state_json.h"
#include "computer/player.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"

#ifdef ZABRO_HAS_WINDOW   // set by the build when the window module is built
#include "platform/window_module.h"
#endif

namespace {

constexpr int BadUsage = 2;
constexpr int NoWindow = 1;

#ifdef ZABRO_HAS_WINDOW
// Code page 437 above 127, as the text screen shows it, for the terminal.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string Cp437ToUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        unsigned code = b < 32 ? ' ' : b < 128 ? b : Cp437High[b - 128];
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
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

int RunHeadless(const CommandLine& line, platform::headless::HeadlessOptions options, const Journal* replay) {
    options.script = replay ? replay->keys : line.keys;
    options.stateJson = GameStateJson;
    platform::headless::StopRunsOnSignals();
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

#ifdef ZABRO_HAS_WINDOW
// Sets only what the window backend offers.
void ApplyWindowOptions(platform::sdl::Options& options, const CommandLine& line) {
    options.fullscreen = line.fullscreen;
    if (line.scale) options.scale = *line.scale;
}
#endif

int RunInWindow([[maybe_unused]] const CommandLine& line, [[maybe_unused]] const Journal* replay) {
#ifdef ZABRO_HAS_WINDOW
    platform::sdl::Options options{};
    ApplyWindowOptions(options, line);
    std::unique_ptr<platform::Host> host = platform::OpenWindowHost(options);
    if (!host) return NoWindow;   // the loader or the backend has said why
    int status = replay ? ReplayInWindow(*host, *replay, line) : PlayInWindow(*host, line);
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
    if (std::string error = ParseCommandLine(arguments, line); !error.empty())
        return BadUsageExit(error);
    if (line.help) return PrintText(UsageText());
    if (line.version) return PrintText(std::string("zabro ") + ProgramVersion + "\n");
    std::optional<Journal> replay;
    if (!line.replayPath.empty()) {
        replay.emplace();
        if (std::string wrong = ReadJournalFile(line.replayPath, *replay); !wrong.empty())
            return BadUsageExit("the journal '" + line.replayPath + "' " + wrong);
    }
    if (!line.recordPath.empty()) {
        // Only a check: the journal writer starts the record once the game
        // runs, so a bad call leaves no file behind.
        const bool existed = access(line.recordPath.c_str(), F_OK) == 0;
        std::FILE* record = std::fopen(line.recordPath.c_str(), "ab");
        if (!record) return BadUsageExit("cannot create '" + line.recordPath + "': " + std::strerror(errno));
        std::fclose(record);
        if (!existed) std::remove(line.recordPath.c_str());
    }
    platform::headless::HeadlessOptions outputs;
    if (std::string error = OpenOutputFiles(line, outputs); !error.empty()) return BadUsageExit(error);

    platform::ResetRuntime();
    platform::ConfigureRandom({line.seed, line.deck});
    game.computerRows = static_cast<int16>(line.computers);
    game.computerEasy = line.easy ? 1 : 0;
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
    const Journal* journal = replay ? &*replay : nullptr;
    return line.headless ? RunHeadless(line, std::move(outputs), journal) : RunInWindow(line, journal);
}
