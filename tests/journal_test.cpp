// Journals: a game cut off anywhere and resumed from its journal goes on
// exactly as if it had never stopped; every kind of bad journal is put aside
// with one clear line and a new game starts; the folder of journals and its
// lock. The "window" here is a headless host, typing what a player would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>

#include "app/command_line.h"
#include "app/journal.h"
#include "app/journal_session.h"
#include "app/journal_store.h"
#include "app/resume.h"
#include "app/replay_host.h"
#include "app/resume_host.h"
#include "app/state_json.h"
#include "computer/player.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/session.h"
#include "platform/console.h"
#include "platform/program.h"
#include "rules/game_loop.h"
#include "tests/soak/soak_game.h"

namespace {

namespace fs = std::filesystem;
using platform::headless::ScriptKey;

std::vector<ScriptKey> Keys(std::string_view script) {
    std::vector<ScriptKey> keys;
    std::string error = platform::headless::ParseKeyScript(script, keys);
    if (!error.empty()) throw std::invalid_argument(error);
    return keys;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder for each test, which is also the state folder the window's
// game looks in (XDG_STATE_HOME), never the real home.
class Folder : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(testing::TempDir()) / ("journal_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (auto& [name, value] : saved_) {
            if (const char* now = std::getenv(name)) value = now;
            setenv(name, folder_.c_str(), 1);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        fs::remove_all(folder_);
    }

    fs::path State() const { return folder_ / "zabro"; }
    fs::path folder_;

private:
    std::pair<const char*, std::optional<std::string>> saved_[2] = {{"XDG_STATE_HOME", {}}, {"HOME", {}}};
};

struct GameRun {
    int status = -1;
    std::string state;
    std::vector<std::uint8_t> screen;
    std::vector<std::string> trace;
};

std::vector<std::uint8_t> Screen() {
    std::vector<std::uint8_t> indices(platform::ScreenWidth * platform::ScreenHeight);
    platform::RenderVisible(indices);
    return indices;
}

// Plays keys headless in this process, as `zabro --headless` would, writing
// the journal to journalPath (if given); with `resume`, its journal's keys are
// replayed first and `keys` are what the player types on.
GameRun Play(const JournalSettings& settings, std::string_view keys, const Journal* resume = nullptr,
         const std::string& journalPath = "") {
    GameRun run;
    StartFreshRun(settings);
    JournalWriter writer;
    writer.SetHeader(JournalHeader(settings));
    if (!journalPath.empty()) writer.AddFile(journalPath, true, false, false);
    platform::headless::HeadlessOptions options;
    options.script = Keys(keys);
    options.traceLine = [&run](const std::string& line) { run.trace.push_back(line); };
    platform::headless::HeadlessHost headless(std::move(options));
    std::optional<ResumeHost> resuming;
    if (resume) resuming.emplace(headless, resume->text);
    platform::SetKeyReadHook([&](const platform::KeyRead& read) {
        if (!resuming || !resuming->Replaying()) writer.Append(read);
    });
    platform::Host& host = resuming ? static_cast<platform::Host&>(*resuming) : headless;
    platform::SetHost(&host);
    run.status = RunProgram(RunGame);
    host.Finish(run.status);
    platform::SetHost(nullptr);
    platform::SetKeyReadHook(nullptr);
    run.state = GameStateJson();
    run.screen = Screen();
    platform::ResetRuntime();
    return run;
}

// The trace after the n-th key the game read.
std::vector<std::string> TraceAfterKeys(const std::vector<std::string>& trace, std::size_t n) {
    std::size_t seen = 0, i = 0;
    for (; i < trace.size() && seen < n; ++i)
        if (trace[i].find(" key ") != std::string::npos) ++seen;
    return {trace.begin() + static_cast<std::ptrdiff_t>(i), trace.end()};
}

// The key script of keys[from, to) as a script again.
std::string ScriptOf(const std::vector<ScriptKey>& keys, std::size_t from, std::size_t to) {
    std::string script;
    for (std::size_t i = from; i < to; ++i) script += platform::headless::FormatScriptKey(keys[i]);
    return script;
}

// --- The key property -----------------------------------------------------

class Resume : public Folder {};

// Plays `script` straight through, then cut before each key of `cuts`: the
// first part stops where its keys run out, and its journal, resumed with the
// rest of the keys, must end in the same state, on the same screen and with
// the same trace from the resume point on.
void ExpectResumesAsPlayed(const JournalSettings& settings, const std::vector<ScriptKey>& keys,
                           const GameRun& whole, const std::vector<std::size_t>& cuts, const fs::path& journalPath) {
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut before key " + std::to_string(cut));
        const GameRun first = Play(settings, ScriptOf(keys, 0, cut), nullptr, journalPath);
        if (first.status != 3) continue;   // the first part already ended the game
        Journal journal;
        ASSERT_EQ(ReadJournalFile(journalPath, journal), "");
        EXPECT_EQ(journal.settings.seed, settings.seed);
        const GameRun resumed = Play(settings, ScriptOf(keys, cut, keys.size()), &journal);
        EXPECT_EQ(resumed.status, whole.status);
        EXPECT_EQ(resumed.state, whole.state);
        EXPECT_TRUE(resumed.screen == whole.screen) << "the last screens differ";
        const auto expected = TraceAfterKeys(whole.trace, journal.keyCount);
        const auto actual = TraceAfterKeys(resumed.trace, journal.keyCount);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "trace line " << i << " after the resume point";
    }
}

// Whole games of careless keys (names, refusals, keys typed ahead, function
// keys), each cut at the first name, at a typed-ahead key and at random.
TEST_F(Resume, AGameCutAnywhereAndResumedPlaysOnAsIfNeverStopped) {
    constexpr int Games = 6, CutsPerGame = 4;
    for (std::uint32_t seed = 1; seed <= Games; ++seed) {
        SCOPED_TRACE("game " + std::to_string(seed));
        const soak::SoakScript script = soak::MakeSoakScript(seed, soak::SetupNumber(seed * 5), 60000);
        const std::vector<ScriptKey> keys = Keys(script.keys);
        const JournalSettings settings{seed * 7919u, {}, {}};
        const GameRun whole = Play(settings, script.keys);
        ASSERT_EQ(whole.status, 0) << "no winner";
        std::size_t used = 0;   // the keys the game got to
        for (const auto& line : whole.trace) used += line.find(" key ") != std::string::npos;
        std::vector<std::size_t> cuts = {1};
        for (std::size_t i = 1; i < keys.size() && cuts.size() < 2; ++i)
            if (keys[i].ahead) cuts.push_back(i);
        std::mt19937 random(seed);
        while (cuts.size() < CutsPerGame) cuts.push_back(1 + random() % (used - 1));
        ExpectResumesAsPlayed(settings, keys, whole, cuts, folder_ / "cut.journal");
    }
}

// Short games cut before every key: each way a game ends, an answer typed
// ahead, and an Esc with a key typed ahead behind it.
TEST_F(Resume, EveryEndingResumesFromEveryKey) {
    const char* scripts[] = {
        "Ann{Enter}{Esc}{ahead}bo{Enter}{Enter}xyyx",
        "Ann{Enter}Bob{Enter}{Enter}x{ahead}Ny{F4}x{F2}n{F1}x{Esc}y",
        "Ann{Enter}Bob{Enter}Cy{Enter}{Enter}xyyxx{Break}",
        "Ann{Enter}{Esc}{ahead}=",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const std::vector<ScriptKey> keys = Keys(script);
        const JournalSettings settings{11, {}, {}};
        const GameRun whole = Play(settings, script);
        std::vector<std::size_t> cuts;
        for (std::size_t cut = 1; cut < keys.size(); ++cut) cuts.push_back(cut);
        ExpectResumesAsPlayed(settings, keys, whole, cuts, folder_ / "cut.journal");
    }
}

// Computer players go on from a resumed journal: cut at a person's key or in
// the middle of a computer's turn, the game ends as it did when played
// straight through (the normal level plays the same position the same way):
// the same winner, the same tokens, the same last screen.
TEST_F(Resume, ComputerPlayersPlayOnFromAResumedJournal) {
    computer::Install({});
    // One person and one computer player: cut where the person's keys run out.
    {
        soak::GameSetup setup = soak::SetupNumber(3);
        setup.players = 1;
        const std::string script = soak::MakeSoakScript(3, setup, 60000).keys;
        const JournalSettings settings{17, {}, {{"computer", "1"}}};
        const GameRun whole = Play(settings, script);
        ASSERT_EQ(whole.status, 0) << "no winner";
        const std::vector<ScriptKey> keys = Keys(script);
        ExpectResumesAsPlayed(settings, keys, whole, {3, 20, 60, 150}, folder_ / "mixed.journal");
    }
    // Four computer players: every cut after the options is in a computer's turn.
    {
        const JournalSettings settings{23, {}, {{"computer", "4"}}};
        const fs::path path = folder_ / "computers.journal";
        const GameRun whole = Play(settings, "x{Enter}{Enter}", nullptr, path);
        ASSERT_EQ(whole.status, 0) << "no winner";
        Journal journal;
        ASSERT_EQ(ReadJournalFile(path, journal), "");
        const std::vector<ScriptKey> keys = Keys(journal.text.View());
        for (std::size_t cut : {std::size_t{4}, keys.size() / 3, keys.size() - 2}) {
            SCOPED_TRACE("cut after key " + std::to_string(cut));
            Journal part;
            ASSERT_EQ(ParseJournal(JournalText(settings, {keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(cut)}), part), "");
            const GameRun resumed = Play(settings, "", &part);
            // Cut inside a split, the computer may set the same move up the
            // other way round, so the card's last part can differ.
            const auto players = [](const std::string& state) { return state.substr(state.find("\"players\"")); };
            EXPECT_EQ(resumed.status, whole.status);
            EXPECT_EQ(players(resumed.state), players(whole.state));
            EXPECT_TRUE(resumed.screen == whole.screen) << "the last screens differ";
        }
    }
    computer::Uninstall();
}

// A game cut while a computer was typing an opponent's name: the computer
// that takes over finishes the name, and the game goes on key for key as it
// did when played straight through. Cut at every key of the first name typed
// (its letters and its Enter), at each level.
TEST_F(Resume, AComputerFinishesTheNameItWasTypingWhenTheGameWasCut) {
    computer::Install({});
    const std::string names[] = {"ZORBEL", "MINXA", "TOBRIK"};
    for (const char* level : {"easy", "normal", "hard"}) {
        SCOPED_TRACE(level);
        // The first seed whose game has a name typed in it.
        std::size_t cuts = 0;
        for (std::uint32_t seed = 1; seed <= 40 && cuts == 0; ++seed) {
            const JournalSettings settings{seed, {}, {{"computer", "3"}, {"level", level}}};
            const fs::path path = folder_ / "named.journal";
            const GameRun whole = Play(settings, "{Enter}x{Enter}{Enter}", nullptr, path);
            ASSERT_EQ(whole.status, 0) << "no winner";
            Journal journal;
            ASSERT_EQ(ReadJournalFile(path, journal), "");
            const std::vector<ScriptKey> keys = Keys(journal.text.View());
            std::string typed;
            for (const ScriptKey& key : keys) typed += key.key.ch;
            std::size_t at = std::string::npos;
            for (const std::string& name : names) at = std::min(at, typed.find(name + "\r"));
            if (at == std::string::npos) continue;
            const std::size_t end = typed.find('\r', at);
            for (std::size_t cut = at + 1; cut <= end; ++cut) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", cut after \"" + typed.substr(at, cut - at) + "\"");
                ++cuts;
                Journal part;
                const std::vector<ScriptKey> kept(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(cut));
                ASSERT_EQ(ParseJournal(JournalText(journal.settings, kept), part), "");
                const GameRun resumed = Play(settings, "", &part);
                EXPECT_EQ(resumed.status, whole.status);
                EXPECT_EQ(resumed.state, whole.state);
                EXPECT_TRUE(resumed.screen == whole.screen) << "the last screens differ";
                const auto expected = TraceAfterKeys(whole.trace, cut);
                const auto actual = TraceAfterKeys(resumed.trace, cut);
                ASSERT_EQ(actual.size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(actual[i], expected[i]) << "trace line " << i << " after the resume point";
            }
        }
        EXPECT_GE(cuts, 5u) << "no game with a typed name";
    }
    computer::Uninstall();
}

// --level goes into a new game's journal (normal, the default, unsaid) and
// comes back from it as the level of the computer's seats; a journal from
// before the hard level keeps its meaning.
TEST(JournalLevel, TheCommandLinesLevelIsKeptAndRestored) {
    struct Case {
        const char* name;
        int level;
        bool written;
    };
    for (const Case c : {Case{"easy", 0, true}, Case{"normal", 1, false}, Case{"hard", 2, true}}) {
        SCOPED_TRACE(c.name);
        CommandLine line;
        ASSERT_EQ(ParseCommandLine({"--computer", "2", "--level", c.name, "--headless"}, line), "");
        EXPECT_EQ(line.level, c.level);
        const JournalSettings settings = NewGameSettings(line);
        const bool written = std::find(settings.more.begin(), settings.more.end(),
                                       std::pair<std::string, std::string>{"level", c.name}) != settings.more.end();
        EXPECT_EQ(written, c.written);
        Journal journal;
        ASSERT_EQ(ParseJournal(JournalHeader(settings) + "x", journal), "");
        StartFreshRun(journal.settings);
        EXPECT_EQ(game.computerLevel, c.level);
        EXPECT_EQ(game.computerRows, 2);
    }
    platform::ResetRuntime();
}

// The journal holds the keys the game read, {ahead} where they were waiting,
// and not the keys it threw away.
TEST_F(Resume, TheJournalHoldsReadKeysWithTheirAheadMarks) {
    const fs::path path = folder_ / "j";
    // The credits throw away what was typed ahead ("q"), then wait for a key.
    Play({5, {}, {}}, "Ann{Enter}Bob{Enter}{Enter}{ahead}qx{ahead}y", nullptr, path);
    EXPECT_EQ(ReadFile(path), "{# zabro 2.0}\n{# seed 5}\nAnn{Enter}\nBob{Enter}\n{Enter}\nx{ahead}y");
    // The hidden quit: Esc with "=" waiting behind it.
    Play({5, {}, {}}, "{Esc}{ahead}=", nullptr, path);
    EXPECT_EQ(ReadFile(path), "{# zabro 2.0}\n{# seed 5}\n{Esc}{ahead}=");
}

// Watching a journal: the same game, each key after a pause long enough to
// see what it answers, and its last screen kept until the viewer's key.
TEST_F(Resume, AWatchedJournalPlaysTheSameGameAtAWatchablePace) {
    const std::string keys = "Ann{Enter}Bob{Enter}{Enter}x{ahead}yyx";
    const GameRun played = Play({5, {10}, {}}, keys);
    StartFreshRun({5, {10}, {}});
    platform::headless::HeadlessHost window({});   // the viewer types nothing
    const platform::headless::ScriptText journal(keys);
    ReplayHost replay(window, journal);
    platform::SetHost(&replay);
    const int status = RunProgram(RunGame);
    platform::SetHost(nullptr);
    EXPECT_EQ(status, 3);   // still waiting on the last screen when the viewer's keys ran out
    EXPECT_EQ(GameStateJson(), played.state);
    EXPECT_TRUE(Screen() == played.screen);
    const double paused = 700.0 * (Keys(keys).size() - 1);   // all but the typed-ahead one
    EXPECT_GE(window.Now(), std::stod(played.trace.back()) + paused);
    platform::ResetRuntime();
}

// --- Reading journals -------------------------------------------------------

TEST(JournalFormat, EveryKeyAWindowDeliversIsWrittenAndReadBack) {
    std::vector<ScriptKey> keys;
    for (int ch = 1; ch <= 255; ++ch) keys.push_back({{static_cast<char>(ch), 0}, ch % 3 == 0, false});
    for (int scan : {59, 63, 68, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83}) keys.push_back({{0, static_cast<std::uint8_t>(scan)}, false, false});
    keys.push_back({{}, false, true});
    std::string text = JournalHeader({42, {3, 1, 2}, {{"computer", "2"}}});
    for (const auto& key : keys) text += platform::headless::FormatScriptKey(key) + (key.key.ch == 13 ? "\n" : "");
    Journal journal;
    ASSERT_EQ(ParseJournal(text, journal), "");
    EXPECT_EQ(journal.settings.seed, 42u);
    EXPECT_EQ(journal.settings.deck, (std::vector<int>{3, 1, 2}));
    ASSERT_EQ(journal.settings.more.size(), 1u);
    EXPECT_EQ(journal.settings.more[0].first, "computer");
    EXPECT_EQ(journal.keyCount, keys.size());
    const std::vector<ScriptKey> read = Keys(journal.text.View());
    ASSERT_EQ(read.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].key.ch, keys[i].key.ch);
        EXPECT_EQ(read[i].key.scan, keys[i].key.scan);
        EXPECT_EQ(read[i].ahead, keys[i].ahead);
        EXPECT_EQ(read[i].isBreak, keys[i].isBreak);
    }
}

TEST(JournalFormat, BadJournalsSayWhatIsWrong) {
    const std::string good = "{# zabro 2.0}\n{# seed 7}\nAnn{Enter}\n";
    struct Case {
        std::string text;
        std::string wrong;
    } cases[] = {
        {"", "is empty"},
        {"\n\n", "is empty"},
        {"{# zabro 2.0}\n{# se", "is cut short"},
        {"{# zabro 2.0}\n", "is cut short"},
        {"{# zabro 2.0}\n{# seed 7}\n{Ent", "is cut short"},   // not one whole key
        {good + "Bob{Enterr}", "is damaged: unknown key {Enterr}"},
        {good + "B\xFF\x41", "is damaged: not valid UTF-8"},
        // Damage before the last line is no cut: the '{' takes in Cy's key.
        {good + "Bob{Ent\nCy{Enter}", "is damaged: unknown key {Ent\\x0ACy{Enter}"},
        {good + "B\xC3" + "ob", "is damaged: not valid UTF-8"},
        {good + "Bob{" + std::string(40, 'x'), "is damaged: '{' without a closing '}'"},
        {"{# zabro 2.0}\n{# seed x7}\nAnn", "is damaged: bad seed 'x7'"},
        // What the journal quotes comes out harmless on a terminal.
        {"{# zabro 2.0}\n{# seed \x1B]0;owned\x07}\nAnn", "is damaged: bad seed '\\x1B]0;owned\\x07'"},
        {"{# zabro 2\xFF\xC2\x9B\r}\n{# seed 7}\nAnn", "was written by zabro 2\\xFF\\u009B\\x0D, not by this zabro 2.0"},
        {"{# zabro 2.0}\n{# seed " + std::string(60, '9') + "}\nAnn",
         "is damaged: bad seed '" + std::string(40, '9') + "...'"},
        {"{# zabro 2.0}\nAnn{Enter}", "is damaged: it names no seed"},
        {"\x89PNG\r\n\x1a\n", "is not a game journal"},
        {"Ann{Enter}Bob{Enter}", "is not a game journal"},
        {"{# zabro 1.0}\n{# seed 7}\nAnn", "was written by zabro 1.0, not by this zabro 2.0"},
        {"{# zabro 2.0}\n{# seed 7}\n", "holds no keys"},
    };
    for (const auto& c : cases) {
        Journal journal;
        EXPECT_EQ(ParseJournal(c.text, journal), c.wrong) << c.text;
    }
}

// A journal cut off while being written (a full disk, a power cut) ends
// inside its last key: that key is lost, every whole key before it stands.
TEST(JournalFormat, AJournalCutInsideAKeyKeepsItsWholeKeys) {
    const std::string whole = "{# zabro 2.0}\n{# seed 7}\nAnn{Enter}\nBob";
    for (const std::string cut : {"{", "{Ent", "{ahead}", "{ahead}{Esc", "\xC3", "\xE2\x94", "{# rem"}) {
        SCOPED_TRACE(cut);
        Journal journal;
        ASSERT_EQ(ParseJournal(whole + cut, journal), "");
        EXPECT_TRUE(journal.lastKeyLost);
        EXPECT_EQ(journal.keyCount, 7u);
        EXPECT_EQ(journal.text.View(), whole);
    }
    Journal journal;
    ASSERT_EQ(ParseJournal(whole + "{Enter}\n", journal), "");
    EXPECT_FALSE(journal.lastKeyLost);
    EXPECT_EQ(journal.keyCount, 8u);
}

// A journal's keys are read as the game reads them, far past the slices the
// text is checked and let go of in: a long journal plays the same game as
// its keys given as a key script.
TEST(JournalFormat, ALongJournalPlaysAsItsKeys) {
    std::string keys = "Ann{Enter}Bob{Enter}{Enter}xyy";
    for (int i = 0; i < 700000; ++i) keys += "{F1}";   // 2.8 MB of sound toggles
    keys += "x";
    const fs::path path = fs::path(testing::TempDir()) / ("long_" + std::to_string(getpid()) + ".journal");
    WriteFile(path, "{# zabro 2.0}\n{# seed 5}\n" + keys);
    Journal journal;
    ASSERT_EQ(ReadJournalFile(path.string(), journal), "");
    EXPECT_EQ(journal.keyCount, 700013u);
    auto run = [](platform::headless::HeadlessOptions options) {
        StartFreshRun({5, {}, {}});
        std::size_t reads = 0;
        platform::SetKeyReadHook([&reads](const platform::KeyRead&) { ++reads; });
        platform::headless::HeadlessHost host(std::move(options));
        platform::SetHost(&host);
        RunProgram(RunGame);
        platform::SetHost(nullptr);
        platform::SetKeyReadHook(nullptr);
        const std::string state = GameStateJson() + " after " + std::to_string(reads) + " keys";
        platform::ResetRuntime();
        return state;
    };
    platform::headless::HeadlessOptions fromJournal, fromScript;
    fromJournal.checkedScript = std::move(journal.text);
    fromScript.script = Keys(keys);
    const std::string replayed = run(std::move(fromJournal));
    EXPECT_EQ(replayed, run(std::move(fromScript)));
    EXPECT_TRUE(replayed.ends_with(" after 700013 keys")) << replayed.substr(replayed.size() - 40);
    fs::remove(path);
}

// --- The window's start -----------------------------------------------------

class WindowStart : public Folder {
protected:
    // The window's game, played by a headless host typing `keys`; stderr kept.
    // The first card of a new game is a 3, which cannot move from START: the
    // turn passes to BOB.
    GameRun PlayWindow(std::string_view keys, CommandLine line = {}) {
        line.seed = 5;
        line.deck = {10};
        GameRun run;
        platform::ResetRuntime();
        platform::headless::HeadlessOptions options;
        options.script = Keys(keys);
        options.traceLine = [&run](const std::string& line) { run.trace.push_back(line); };
        platform::headless::HeadlessHost window(std::move(options));
        testing::internal::CaptureStderr();
        run.status = PlayInWindow(window, line);
        stderr_ = testing::internal::GetCapturedStderr();
        run.state = GameStateJson();
        run.screen = Screen();
        platform::ResetRuntime();
        return run;
    }
    bool Has(const std::string& name) const { return fs::exists(State() / name); }
    std::string Text(const std::string& name) const { return ReadFile(State() / name); }

    std::string stderr_;
};

bool Shows(const GameRun& run, std::string_view text) {
    for (const auto& line : run.trace)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Two names, the credits, both options, ANN's draw: then BOB's turn.
constexpr std::string_view Opening = "Ann{Enter}Bob{Enter}{Enter}xyyx";

TEST_F(WindowStart, AnUnfinishedGameIsOfferedAndResumedOrKeptAside) {
    // A game left at BOB's draw (the window closed, or the process killed).
    const GameRun left = PlayWindow(Opening);
    ASSERT_EQ(left.status, 3);
    ASSERT_TRUE(Has("unfinished-game"));
    const std::string journal = Text("unfinished-game");
    EXPECT_NE(journal.find("{# seed "), std::string::npos);

    // Offered: who was playing and the cards drawn; "y" resumes on the same
    // screen, and the journal goes on.
    const GameRun resumed = PlayWindow("y");
    EXPECT_TRUE(Shows(resumed, "\"Who was playing: \""));
    EXPECT_TRUE(Shows(resumed, "\"Ann, Bob\""));
    EXPECT_TRUE(Shows(resumed, "\"Resume this game? \""));
    EXPECT_EQ(resumed.status, 3);
    EXPECT_EQ(resumed.state, left.state);
    EXPECT_TRUE(resumed.screen == left.screen);
    EXPECT_EQ(Text("unfinished-game"), journal);

    // Keys typed after the resume are appended; F2 and "Y" end the game,
    // which moves the journal to last-game.
    const GameRun ended = PlayWindow("y{F2}y");
    EXPECT_EQ(ended.status, 0);
    EXPECT_FALSE(Has("unfinished-game"));
    EXPECT_EQ(Text("last-game"), journal + "{F2}y");

    // "n": the game is kept as abandoned-game and a new one starts.
    PlayWindow(Opening);
    const GameRun declined = PlayWindow("nCy{Enter}");
    EXPECT_TRUE(Has("abandoned-game"));
    EXPECT_TRUE(Shows(declined, "\"     Who are the players?\""));
    EXPECT_NE(Text("unfinished-game").find("\nCy{Enter}"), std::string::npos);
}

TEST_F(WindowStart, NewAndResumeSkipTheQuestion) {
    PlayWindow(Opening);
    const std::string journal = Text("unfinished-game");
    CommandLine resume;
    resume.resumeGame = true;
    const GameRun resumed = PlayWindow("", resume);
    EXPECT_FALSE(Shows(resumed, "Resume this game?"));
    EXPECT_EQ(Text("unfinished-game"), journal);

    CommandLine fresh;
    fresh.newGame = true;
    const GameRun started = PlayWindow("Di", fresh);
    EXPECT_FALSE(Shows(started, "Resume this game?"));
    EXPECT_EQ(Text("abandoned-game"), journal);
    EXPECT_NE(Text("unfinished-game").find("\nDi"), std::string::npos);
}

// Each bad journal: one line on stderr, the file kept under a new name (an
// older one never overwritten), a notice until a key, and a new game.
TEST_F(WindowStart, ABadJournalIsPutAsideAndANewGameStarts) {
    const std::string header = "{# zabro 2.0}\n{# seed 3}\n";
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "is empty"},
        {"cut in its header", "{# zabro 2.0}\n{# se", "is cut short"},
        {"damaged before its last line", header + "Ann{Ent\nBob{Enter}", "is damaged"},
        {"corrupted", header + "Ann{Enter}{Bogus}", "is damaged"},
        {"escape sequences", "{# zabro 2.0}\n{# seed \x1B]0;owned\x07}\nAnn", "'\\x1B]0;owned\\x07'"},
        {"another version", "{# zabro 1.9}\n{# seed 3}\nAnn{Enter}", "was written by zabro 1.9"},
        {"keys ending the game", header + "{Esc}{ahead}=Ann", "ends the game before its last key"},
        {"keys the game never reads", header + "Ann{Enter}Bob{Enter}{Enter}{ahead}qx", "never read"},
    };
    fs::create_directories(State());
    WriteFile(State() / "damaged-game", "an older one");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(State() / "unfinished-game", c.text);
        const GameRun run = PlayWindow("xCy{Enter}");
        ++n;
        const fs::path aside = State() / ("damaged-game." + std::to_string(n));
        EXPECT_EQ(ReadFile(aside), c.text);
        EXPECT_EQ(ReadFile(State() / "damaged-game"), "an older one");
        EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
        EXPECT_NE(stderr_.find(c.says), std::string::npos) << stderr_;
        EXPECT_NE(stderr_.find(aside.string()), std::string::npos) << stderr_;
        EXPECT_TRUE(std::none_of(stderr_.begin(), stderr_.end() - 1, [](char b) { return b >= 0 && b < 0x20; }))
            << "a control code on the terminal: " << stderr_;
        const std::string onScreen = platform::TraceString(c.says);   // as the trace quotes it
        EXPECT_TRUE(Shows(run, onScreen.substr(1, onScreen.size() - 2))) << "the notice quotes it as stderr does";
        EXPECT_TRUE(Shows(run, "\"<Press any Key>\""));
        EXPECT_TRUE(Shows(run, "\"     Who are the players?\""));
        EXPECT_NE(Text("unfinished-game").find("{# seed "), std::string::npos);
        fs::remove(State() / "unfinished-game");
    }
}

// Only names typed, no card drawn: nothing worth a question. The game is
// kept as abandoned and a new one starts at once.
TEST_F(WindowStart, AGameWithNoCardDrawnIsNotOffered) {
    PlayWindow("Ann{Enter}Bo");
    ASSERT_TRUE(Has("unfinished-game"));
    const std::string journal = Text("unfinished-game");
    const GameRun run = PlayWindow("Cy");
    EXPECT_FALSE(Shows(run, "Resume this game?"));
    EXPECT_TRUE(Shows(run, "\"     Who are the players?\""));
    EXPECT_EQ(Text("abandoned-game"), journal);
    EXPECT_NE(Text("unfinished-game").find("\nCy"), std::string::npos);
}

// The box of a journal that cannot be resumed: what is wrong within its frame,
// broken at spaces, and "A new game starts." said once.
TEST_F(WindowStart, TheNotResumedBoxWrapsInsideItsFrame) {
    fs::create_directories(State());
    WriteFile(State() / "unfinished-game", "{# zabro 1.9}\n{# seed 3}\nAnn{Enter}");
    const GameRun run = PlayWindow("xCy{Enter}");
    int starts = 0;
    for (const auto& line : run.trace) {
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("new game starts") != std::string::npos) ++starts;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(Shows(run, "\"the unfinished game was written by zabro 1.9, not by\""));
    EXPECT_TRUE(Shows(run, "\"this zabro 2.0; it is kept as"));
}

// A journal cut inside its last key (the disk filled up as it was written)
// is offered up to its last whole key, the question saying that key was
// lost; resumed, the journal is cut back to its whole keys and goes on.
TEST_F(WindowStart, AJournalCutInsideAKeyResumesWithoutThatKey) {
    const GameRun left = PlayWindow(Opening);
    const std::string journal = Text("unfinished-game");
    WriteFile(State() / "unfinished-game", journal + "{ahead}{Ent");
    const GameRun resumed = PlayWindow("y");
    EXPECT_TRUE(Shows(resumed, "\"Its last key was cut off and is lost.\""));
    EXPECT_TRUE(Shows(resumed, "\"Ann, Bob\""));
    EXPECT_EQ(resumed.state, left.state);
    EXPECT_TRUE(resumed.screen == left.screen);
    EXPECT_EQ(stderr_, "zabro: the unfinished game's journal ends inside a key: that last key is lost\n");
    EXPECT_EQ(Text("unfinished-game"), journal);
    EXPECT_FALSE(Has("damaged-game"));
    const GameRun ended = PlayWindow("y{F2}y");
    EXPECT_FALSE(Shows(ended, "cut off"));
    EXPECT_EQ(Text("last-game"), journal + "{F2}y");
}

// The question: its heading centred in the box (columns 11 to 70), the
// cursor after the question it asks.
TEST(ResumeQuestion, TheHeadingIsCentredAndTheCursorWaitsAtTheQuestion) {
    platform::headless::Session session("");
    JournalCheck check;
    check.players = {"Ann", "Bob"};
    EXPECT_EQ(AskResume(check), ResumeAnswer::WindowClosed);   // no answer came
    std::string heading;
    for (const auto& event : session.Events())
        if (event.ends_with("\"A game was left unfinished.\"")) heading = event;
    ASSERT_NE(heading, "");
    const int column = std::stoi(heading.substr(std::string_view("console ").size()));
    const double middle = column - 1 + 27 / 2.0;   // in cells from the screen's left
    EXPECT_LE(std::abs(middle - 40.0), 0.5) << heading;
    // The box's inside is the text window: screen column 11 + x, row 7 + y.
    EXPECT_EQ(WhereY() + 7, 14);
    EXPECT_EQ(WhereX() + 11, 16 + static_cast<int>(std::string_view("Resume this game? [Y]es/no").size()));
}

// Only a regular file is read as the unfinished journal: a link (to a file,
// to a device, to nothing), a pipe, a folder or a file past a key script's
// 64 MiB is put aside unread with one line, never followed, and the new
// game's journal is a fresh regular file.
TEST_F(WindowStart, OnlyARegularFileIsReadAsAJournal) {
    fs::create_directories(State());
    const fs::path outside = folder_ / "outside";
    WriteFile(outside, "{# zabro 2.0}\n{# seed 3}\nAnn{Enter}");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* says;
    } cases[] = {
        {"a link to a journal", [&](const fs::path& p) { fs::create_symlink(outside, p); }, "is a symbolic link"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a symbolic link"},
        {"a link to nothing", [&](const fs::path& p) { fs::create_symlink(folder_ / "nowhere", p); }, "is a symbolic link"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is a named pipe"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder"},
        {"a file past 64 MiB", [](const fs::path& p) {
             WriteFile(p, "{# zabro 2.0}\n{# seed 3}\n");
             fs::resize_file(p, (std::uintmax_t{64} << 20) + 1);   // sparse: nothing is written
         }, "is larger than 64 MiB"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant(State() / "unfinished-game");
        const GameRun run = PlayWindow("xCy{Enter}");
        const fs::path aside = State() / (n++ ? "damaged-game." + std::to_string(n - 1) : "damaged-game");
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << aside;
        EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
        EXPECT_NE(stderr_.find(c.says), std::string::npos) << stderr_;
        EXPECT_TRUE(Shows(run, "\"     Who are the players?\""));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(State() / "unfinished-game")));
        EXPECT_NE(Text("unfinished-game").find("\nCy{Enter}"), std::string::npos);
        fs::remove(State() / "unfinished-game");
    }
    EXPECT_EQ(ReadFile(outside), "{# zabro 2.0}\n{# seed 3}\nAnn{Enter}");
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
}

// A game whose last key ended it, but whose journal was not filed away (the
// window closed on the closing screen): not offered, kept as last-game.
TEST_F(WindowStart, AJournalOfAnEndedGameBecomesTheLastGame) {
    fs::create_directories(State());
    for (const std::string ending : {"{F2}y", "{Break}"}) {
        SCOPED_TRACE(ending);
        const std::string journal = "{# zabro 2.0}\n{# seed 5}\nAnn{Enter}Bob{Enter}{Enter}xyyx" + ending;
        WriteFile(State() / "unfinished-game", journal);
        const GameRun run = PlayWindow("Cy");
        EXPECT_FALSE(Shows(run, "Resume this game?"));
        EXPECT_EQ(stderr_, "");
        EXPECT_EQ(Text("last-game"), journal);
        EXPECT_NE(Text("unfinished-game").find("\nCy"), std::string::npos);
        fs::remove(State() / "unfinished-game");
    }
}

TEST_F(WindowStart, AStateFolderThatCannotBeWrittenStillPlays) {
    WriteFile(folder_ / "zabro", "a file where the folder should be");
    const GameRun run = PlayWindow(Opening);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
    EXPECT_NE(stderr_.find("will not be saved"), std::string::npos) << stderr_;
    EXPECT_TRUE(Shows(run, "\"BOB\""));
}

TEST_F(WindowStart, ASecondWindowPlaysWithoutAJournal) {
    JournalStore first;
    ASSERT_EQ(first.OpenAt(State().string()), "");
    const GameRun run = PlayWindow(Opening);
    EXPECT_NE(stderr_.find("another zabro window"), std::string::npos) << stderr_;
    EXPECT_FALSE(Has("unfinished-game"));
    EXPECT_TRUE(Shows(run, "\"BOB\""));
}

}  // namespace

// --- The command line ----------------------------------------------------------

namespace {

class JournalCommands : public Folder {
protected:
    struct Result {
        int status = -1;
        std::string err;
    };
    // Runs zabro in the test's folder, with the folder as its state home.
    Result Zabro(const std::string& arguments) {
        const std::string command = "cd '" + folder_.string() + "' && XDG_STATE_HOME='" + folder_.string() +
                                    "/state' HOME='" + folder_.string() + "' '" + ZABRO_EXECUTABLE + "' " +
                                    arguments + " </dev/null >/dev/null 2>.err";
        const int raw = std::system(command.c_str());
        Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(folder_ / ".err")};
        fs::remove(folder_ / ".err");
        return result;
    }
};

TEST_F(JournalCommands, ARecordedRunReplaysHeadlessAndAsAKeyScript) {
    const std::string keys = "Ann{Enter}Bob{Enter}{Enter}x{ahead}yyx{F2}y";
    // Seeded by the program; the first card (a 3) cannot move, so BOB quits.
    ASSERT_EQ(Zabro("--headless --deck 10 --record game.journal --trace a.trace --keys-text '" + keys + "'").status, 0);
    EXPECT_FALSE(fs::exists(folder_ / "state")) << "a headless run keeps no journal of its own";
    const std::string journal = ReadFile(folder_ / "game.journal");
    ASSERT_TRUE(journal.starts_with("{# zabro 2.0}\n{# seed ")) << journal;
    EXPECT_NE(journal.find("}\n{# deck 10}\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\nx{ahead}yyx{F2}y"), std::string::npos) << journal;

    EXPECT_EQ(Zabro("--headless --replay game.journal --trace b.trace").status, 0);
    EXPECT_EQ(ReadFile(folder_ / "b.trace"), ReadFile(folder_ / "a.trace"));
    const std::string seed = journal.substr(journal.find("seed ") + 5, journal.find("}\n", journal.find("seed ")) -
                                                                         journal.find("seed ") - 5);
    EXPECT_EQ(Zabro("--headless --seed " + seed + " --deck 10 --keys game.journal --trace c.trace").status, 0);
    EXPECT_EQ(ReadFile(folder_ / "c.trace"), ReadFile(folder_ / "a.trace"));
}

// A journal given on the command line is the user's own file: what is wrong
// is said as bad usage, and the file stays as it is.
TEST_F(JournalCommands, BadReplaysAndClashingOptionsAreBadUsage) {
    WriteFile(folder_ / "empty.journal", "");
    WriteFile(folder_ / "cut.journal", "{# zabro 2.0}\n{# seed 1}\n{Ent");
    WriteFile(folder_ / "old.journal", "{# zabro 1.0}\n{# seed 1}\nAnn{Enter}");
    WriteFile(folder_ / "big.journal", "{# zabro 2.0}\n{# seed 1}\n");
    fs::resize_file(folder_ / "big.journal", (std::uintmax_t{64} << 20) + 1);
    struct Case {
        std::string arguments;
        std::string says;
    } cases[] = {
        {"--headless --replay empty.journal", "zabro: the journal 'empty.journal' is empty\n"},
        {"--headless --replay cut.journal", "zabro: the journal 'cut.journal' is cut short\n"},
        {"--headless --replay old.journal", "zabro: the journal 'old.journal' was written by zabro 1.0, not by this zabro 2.0\n"},
        {"--headless --replay missing.journal", "zabro: the journal 'missing.journal' cannot be read: No such file or directory\n"},
        {"--headless --replay big.journal", "zabro: the journal 'big.journal' is larger than 64 MiB\n"},
        {"--headless --replay /dev/zero", "zabro: the journal '/dev/zero' is larger than 64 MiB\n"},
        {"--headless --replay \"$(printf '\\033]0;x\\007.journal')\"", "zabro: the journal '\\x1B]0;x\\x07.journal' cannot be read: No such file or directory\n"},
        {"--headless --replay old.journal --keys-text x", "zabro: --replay plays its own keys: no --keys or --keys-text with it\n"},
        {"--headless --replay old.journal --seed 3", "zabro: --replay takes the seed and deck from its journal\n"},
        {"--headless --new", "zabro: --new is for the window, not --headless\n"},
        {"--new --resume", "zabro: --new and --resume exclude each other\n"},
        {"--headless --record", "zabro: option '--record' needs a value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Zabro(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.says + "Try 'zabro --help'.\n");
    }
    EXPECT_EQ(ReadFile(folder_ / "cut.journal"), "{# zabro 2.0}\n{# seed 1}\n{Ent");
    EXPECT_FALSE(fs::exists(folder_ / "state"));
}

// A journal is read as the game reads its keys, never held whole: one of
// three million keys (sound toggles at a draw) replays within 16 MiB of data
// memory, which its keys alone, held, would pass several times over.
TEST_F(JournalCommands, AJournalOfMillionsOfKeysIsNeverHeldWhole) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory does not fit the limit";
#endif
    std::string keys = "Ann{Enter}Bob{Enter}{Enter}xyy";
    keys.reserve(keys.size() + 3000000 * 4 + 1);
    for (int i = 0; i < 3000000; ++i) keys += "{F1}";
    WriteFile(folder_ / "long.journal", "{# zabro 2.0}\n{# seed 5}\n" + keys + "x");
    keys.clear();
    const std::string command = "cd '" + folder_.string() + "' && ulimit -d 16384 && '" + ZABRO_EXECUTABLE +
                                "' --headless --replay long.journal --state-out s.json >/dev/null 2>.err";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << ReadFile(folder_ / ".err");
    EXPECT_EQ(WEXITSTATUS(raw), 3) << ReadFile(folder_ / ".err");
    EXPECT_NE(ReadFile(folder_ / "s.json").find("\"cardsDrawn\": 1,"), std::string::npos) << ReadFile(folder_ / "s.json");
}

// A journal cut inside its last key replays its whole keys, then stops as a
// key script that ran out; the file stays as it is.
TEST_F(JournalCommands, AJournalCutInsideAKeyReplaysItsWholeKeys) {
    const std::string cut = "{# zabro 2.0}\n{# seed 1}\nAnn{Enter}Bo{ahead}{Ent";
    WriteFile(folder_ / "cut.journal", cut);
    const Result replayed = Zabro("--headless --replay cut.journal --trace a.trace");
    EXPECT_EQ(replayed.status, 3);
    EXPECT_EQ(replayed.err, "zabro: the journal 'cut.journal' ends inside a key: that last key is lost\n");
    EXPECT_EQ(Zabro("--headless --seed 1 --keys-text 'Ann{Enter}Bo' --trace b.trace").status, 3);
    EXPECT_EQ(ReadFile(folder_ / "a.trace"), ReadFile(folder_ / "b.trace"));
    EXPECT_TRUE(ReadFile(folder_ / "a.trace").ends_with(" stop\n"));
    EXPECT_EQ(ReadFile(folder_ / "cut.journal"), cut);
}

}  // namespace
