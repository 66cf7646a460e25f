// Benchmarks: whole headless games on one core, and, when the program has a
// window and a display is at hand, the precision of the window's timed waits.
// tools/bench runs them (under Xvfb) with the window figures measured on the
// program itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/journal.h"
#include "app/resume.h"
#include "app/resume_host.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "tests/soak/soak_game.h"

#if __has_include("hosts/window/sdl_host.h")
#include "hosts/window/window_module.h"
#define ZABRO_BENCH_WINDOW 1
#endif

namespace {

// A player who reads the side panel: the token numbers, option letters,
// yes/no questions and name prompts it shows, and answers one of the
// offered choices at random, as a person playing quickly would. It plays
// through a host of its own: keys are pressed only when the game waits.
class PanelReader final : public platform::Host {
public:
    PanelReader(platform::Host& clock, std::uint32_t seed, std::string_view opening)
        : clock_(clock), random_(seed), pending_(opening.begin(), opening.end()) {}

    // Every trace line of the headless host comes here.
    void Saw(const std::string& line) {
        const std::size_t kind = line.find(' ');
        if (line.compare(kind + 1, 5, "text ") != 0) return;
        const std::size_t quote = line.find('"');
        const std::string text = line.substr(quote + 1, line.size() - quote - 2);
        int page, x, y, font, size, h, v, colour;
        if (std::sscanf(line.c_str() + kind + 6, "%d %d %d %d %d %d %d %d", &page, &x, &y, &font, &size, &h, &v,
                        &colour) != 8)
            return;
        if (text == "Your Card") labels_.clear();
        if (text.size() == 1 && text[0] >= '1' && text[0] <= '4' && y == 230) {
            if (newLabels_) labels_.clear(), newLabels_ = false;
            labels_.push_back(text[0]);
        }
        if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z' && colour == 10) letters_.push_back(text[0]);
        if (text == "Token -> ___") prompt_ = Prompt::Token;
        else if (text == "Spaces -> ___") prompt_ = Prompt::Spaces;
        else if (text == "Yes/No" || text == "Yes / No" || text == "Want to try again ?") prompt_ = Prompt::YesNo;
        else if (text == "Name: ______") prompt_ = Prompt::Name;
    }

    double Now() override { return clock_.Now(); }
    void SleepUntil(double deadline) override { clock_.SleepUntil(deadline); }
    void PollEvents() override {}
    void WaitForKeyEvent() override {
        if (pending_.empty()) Answer();
        if (++keys_ > 50000) throw platform::ScriptExhausted{};   // a player who cannot finish
        const char key = pending_.front();
        pending_.pop_front();
        platform::Keys().push_back(platform::KeyEvent{key, 0});
        if (key == '\r') typed_ += "{Enter}";
        else typed_ += key;
    }
    void KeyWasRead() override {
        letters_.clear();
        newLabels_ = true;
        prompt_ = Prompt::Other;
    }
    bool HearsSpeaker() override { return clock_.HearsSpeaker(); }
    void SpeakerOn(int hz, double at) override { clock_.SpeakerOn(hz, at); }
    void SpeakerOff(double at) override { clock_.SpeakerOff(at); }
    void ScreenChanged() override {}

    std::size_t Keys() const { return keys_; }
    // Every key pressed, as a key script.
    const std::string& Typed() const { return typed_; }

private:
    enum class Prompt { Other, Token, Spaces, YesNo, Name };

    char Any(std::string_view from) { return from[random_() % from.size()]; }

    void Answer() {
        switch (prompt_) {
        case Prompt::Token:
            pending_.push_back(labels_.empty() ? Any("1234") : Any(labels_));
            return;
        case Prompt::Spaces: pending_.push_back(Any("123456")); return;
        case Prompt::YesNo: pending_.push_back(Any("YYN")); return;   // No too, or a retry could go on for ever
        case Prompt::Name: {
            std::vector<int> offered;
            for (int p = 1; p <= game.numberOfPlayers; ++p)
                if (p != game.currentPlayer && (Player(p).exchangeTarget == 1 || Player(p).bumpTarget == 1))
                    offered.push_back(p);
            if (!offered.empty())
                for (char c : Player(offered[random_() % offered.size()]).displayName.view()) pending_.push_back(c);
            pending_.push_back('\r');
            return;
        }
        case Prompt::Other:
            pending_.push_back(letters_.empty() ? 'x' : Any(letters_));
            return;
        }
    }

    platform::Host& clock_;
    std::mt19937 random_;
    std::deque<char> pending_;
    std::string labels_, letters_, typed_;
    bool newLabels_ = true;
    Prompt prompt_ = Prompt::Other;
    std::size_t keys_ = 0;
};

// One whole four-player game (fast mode, slides on) played by the panel
// reader; returns the keys it pressed, "" when the game had no winner.
std::string PlayerKeys(std::uint32_t seed) {
    platform::ResetRuntime();
    platform::ConfigureRandom({seed, {}});
    SetExitProc(nullptr);
    game = GameState{};
    PanelReader* reader = nullptr;
    platform::headless::HeadlessOptions options;
    options.traceLine = [&reader](const std::string& line) { reader->Saw(line); };
    platform::headless::HeadlessHost headless(std::move(options));
    PanelReader player(headless, seed, "Ann\rBob\rCy\rDi\rxyy");
    reader = &player;
    platform::SetHost(&player);
    const int status = RunProgram(RunGame);
    platform::SetHost(nullptr);
    platform::ResetRuntime();
    return status == 0 && AllTokensHome(game.currentPlayer) ? player.Typed() : std::string();
}

// The games the panel reader played for seeds 1..16, replayed from their key
// scripts as `zabro --headless` plays them; trace:1 also formats every trace
// line, as --trace does.
void FullFourPlayerGame(benchmark::State& state) {
    static std::vector<std::string> scripts;
    if (scripts.empty())
        for (std::uint32_t seed = 1; seed <= 16; ++seed) scripts.push_back(PlayerKeys(seed));
    soak::PlayOptions options;
    options.checkEveryTurn = false;
    options.trace = state.range(0) != 0;
    std::uint64_t games = 0, turns = 0, keys = 0, traceLines = 0;
    for (auto _ : state) {
        const std::size_t i = games % scripts.size();
        options.seed = static_cast<std::uint32_t>(i + 1);
        const soak::Outcome outcome = soak::PlayGame(scripts[i], options);
        if (!outcome.won) {
            state.SkipWithError("a game ended without a winner");
            break;
        }
        ++games;
        turns += static_cast<std::uint64_t>(outcome.turns);
        keys += outcome.keysRead;
        traceLines += outcome.traceLines;
    }
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    if (games > 0) {
        state.counters["turns/game"] = static_cast<double>(turns) / static_cast<double>(games);
        state.counters["keys/game"] = static_cast<double>(keys) / static_cast<double>(games);
        state.counters["lines/game"] = static_cast<double>(traceLines) / static_cast<double>(games);
    }
}
BENCHMARK(FullFourPlayerGame)->ArgName("trace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// The journal of the panel reader's four-player game for seed 1, without the
// last key read (the winning one), so that the game is unfinished; `percent`
// keeps only that share of its keys.
Journal UnfinishedJournal(int percent) {
    const std::string script = PlayerKeys(1);
    std::vector<platform::headless::ScriptKey> keys;
    platform::SetKeyReadHook([&keys](const platform::KeyRead& read) {
        keys.push_back({read.key, read.ahead, read.isBreak});
    });
    soak::PlayOptions options;
    options.seed = 1;
    options.checkEveryTurn = false;
    soak::PlayGame(script, options);
    platform::SetKeyReadHook(nullptr);
    keys.pop_back();
    keys.resize(keys.size() * static_cast<std::size_t>(percent) / 100);
    Journal journal;
    ParseJournal(JournalText({1, {}, {}}, keys), journal);
    return journal;
}

// Resuming an unfinished game as the window does, from the journal read to
// the live screen: the check that replays it for the question (who played,
// cards drawn), then the replay on the virtual clock up to the first key wait
// after its last key, where the window would take over.
void ResumeFourPlayerGame(benchmark::State& state) {
    const Journal journal = UnfinishedJournal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const JournalCheck check = CheckJournal(journal);
        if (!check.wrong.empty()) {
            state.SkipWithError(("the journal " + check.wrong).c_str());
            break;
        }
        StartFreshRun(journal.settings);
        platform::SetHost(nullptr);   // the stand-in host stops the run at the live screen
        ResumeHost resume(platform::CurrentHost(), journal.text);
        platform::SetHost(&resume);
        RunProgram(RunGame);
        platform::SetHost(nullptr);
        if (!resume.Live()) {
            state.SkipWithError("the replay did not reach the live screen");
            break;
        }
        benchmark::DoNotOptimize(game.cardsDrawn);
    }
    platform::ResetRuntime();
    state.counters["keys"] = static_cast<double>(journal.keyCount);
}
BENCHMARK(ResumeFourPlayerGame)->ArgName("percent")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

#ifdef ZABRO_BENCH_WINDOW
// The game's Delay(250) in the window: how far each wait's real length is
// from 250 ms. Needs a display (tools/bench starts Xvfb).
void WindowDelay250(benchmark::State& state) {
    std::unique_ptr<platform::Host> host = platform::OpenWindowHost(platform::sdl::Options{});
    if (!host) {
        state.SkipWithError("no display for a window");
        return;
    }
    platform::ResetRuntime();
    platform::SetHost(host.get());
    Delay(10);   // the first wait also sets the game clock going
    std::vector<double> errors;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Delay(250);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
        errors.push_back(std::fabs(took.count() - 250.0));
    }
    platform::SetHost(nullptr);
    host.reset();
    platform::ResetRuntime();
    double sum = 0;
    for (double e : errors) sum += e;
    state.counters["mean_error_ms"] = errors.empty() ? 0 : sum / static_cast<double>(errors.size());
    state.counters["max_error_ms"] = errors.empty() ? 0 : *std::max_element(errors.begin(), errors.end());
}
BENCHMARK(WindowDelay250)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
