// Soak: whole games with seeded random keys, for two, three and four players
// and both answers to both options, the game record checked at the start of
// every turn. A short run is part of the suite; tools/soak runs thousands.
//
// ZABRO_SOAK_GAMES (default 240) and ZABRO_SOAK_SEED (default 1) choose the
// games (half as many again with computer players); ZABRO_SOAK_OUT the folder for the key scripts of failing games
// (default: the working folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "computer/player.h"
#include "frontend/computer_seats.h"
#include "platform/clock.h"
#include "tests/soak/refusals.h"
#include "tests/soak/soak_game.h"
#include "tests/soak/soak_outputs.h"

namespace {

// A game of random keys that has not found its winner after this many keys
// never will: the longest of 10,000 games took about a third of it.
constexpr std::size_t MaxKeys = 60000;
constexpr int MaxReportedFailures = 5;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::strtoull(text, nullptr, 10);
}

std::string WriteFailingScript(std::uint32_t seed, const std::string& keys) {
    const char* folder = std::getenv("ZABRO_SOAK_OUT");
    std::string path = std::string(folder && *folder ? folder : ".") + "/soak-failure-" + std::to_string(seed) + ".keys";
    std::ofstream(path, std::ios::binary) << keys;
    return path;
}

// The twelve set-ups each play every twelfth game, so that ctest can run
// them side by side.
class SoakRun : public testing::TestWithParam<int> {};

TEST_P(SoakRun, RandomGamesEndWithAWinnerAndKeepTheRulesEveryTurn) {
    const std::uint64_t games = EnvNumber("ZABRO_SOAK_GAMES", 240);
    const std::uint64_t first = EnvNumber("ZABRO_SOAK_SEED", 1);
    int failures = 0;
    std::uint64_t played = 0, turns = 0, keys = 0, longest = 0;
    for (std::uint64_t n = first; n < first + games && failures < MaxReportedFailures; ++n) {
        if (n % 12 != static_cast<std::uint64_t>(GetParam())) continue;
        const auto seed = static_cast<std::uint32_t>(n);
        const soak::GameSetup setup = soak::SetupNumber(n);
        const soak::SoakScript script = soak::MakeSoakScript(seed, setup, MaxKeys);
        soak::PlayOptions options;
        options.seed = seed;
        options.names = script.names;
        options.slide = setup.slide ? 1 : 0;
        options.slowMode = setup.fast ? 0 : 1;
        const soak::Outcome outcome = soak::PlayGame(script.keys, options);
        ++played;
        // The first game of each set-up is played again by the program with
        // every output, and the files are checked.
        if (played == 1) {
            const std::string keysPath = testing::TempDir() + "soak_outputs_" + std::to_string(getpid()) + "_" + std::to_string(seed) + ".keys";
            std::ofstream(keysPath, std::ios::binary) << script.keys;
            int status = -1;
            const std::string verdict =
                soak::ReplayWithOutputs(ZABRO_EXECUTABLE, seed, keysPath, testing::TempDir(), status);
            std::remove(keysPath.c_str());
            EXPECT_EQ(verdict, "") << "seed " << seed;
            EXPECT_EQ(status, outcome.status) << "seed " << seed;
        }
        turns += static_cast<std::uint64_t>(outcome.turns);
        keys += outcome.keysRead;
        longest = std::max<std::uint64_t>(longest, outcome.keysRead);
        if (std::string verdict = soak::Verdict(outcome); !verdict.empty()) {
            ++failures;
            const std::string path = WriteFailingScript(seed, script.keys);
            ADD_FAILURE() << "seed " << seed << ", " << setup.players << " players, slide "
                          << (setup.slide ? "on" : "off") << ", " << (setup.fast ? "fast" : "slow")
                          << ": " << verdict << "\n  replay: zabro --headless --seed " << seed
                          << " --keys " << path << " --trace t.txt --screenshot s.png";
        }
    }
    std::printf("soak: %llu games, %llu turns, %llu keys, %d failing, longest %llu keys\n",
                static_cast<unsigned long long>(played), static_cast<unsigned long long>(turns),
                static_cast<unsigned long long>(keys), failures, static_cast<unsigned long long>(longest));
}

INSTANTIATE_TEST_SUITE_P(EverySetUp, SoakRun, testing::Range(0, 12), [](const testing::TestParamInfo<int>& info) {
    const soak::GameSetup setup = soak::SetupNumber(static_cast<std::uint64_t>(info.param));
    return std::to_string(setup.players) + "Players" + (setup.slide ? "Slide" : "NoSlide") +
           (setup.fast ? "Fast" : "Slow");
});

// The mixes of people and computer players: one to three computer players,
// the people typing careless keys on their own turns.
struct Mix {
    int people, computers;
};
constexpr Mix Mixes[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 1}};

// A game of a mix: the people's names (an empty row hands the rest of the
// seats to the computer when the people leave rows free), then careless keys.
std::string MixScript(std::uint32_t seed, const Mix& mix) {
    soak::GameSetup setup = soak::SetupNumber(seed);
    setup.players = mix.people;
    // The people answer the name question with the computer's names too.
    for (int c = 0; c < mix.computers; ++c) setup.otherNames.emplace_back(ComputerNames[c]);
    return soak::MakeSoakScript(seed, setup, MaxKeys).keys;
}

// The level of the computer's seats: easy, normal or hard.
const char* const LevelNames[] = {"easy", "normal", "hard"};

soak::Outcome PlayMix(std::uint32_t seed, const Mix& mix, int level, soak::PlayOptions options = {},
                      soak::RefusalWatch* watch = nullptr) {
    const std::string script = MixScript(seed, mix);
    options.seed = seed;
    options.computerRows = mix.computers;
    // The computer may read keys of its own, but never without end.
    options.keyLimit = 4 * MaxKeys;
    computer::Settings settings;
    settings.seed = seed;
    if (watch) {
        settings.typed = watch->Observer();
        options.trace = true;
        options.traceLine = [watch](const std::string& line) { watch->Line(line); };
    }
    options.beforeRun = [&] {
        game.computerLevel = static_cast<byte>(level);
        computer::Install(settings);
    };
    soak::Outcome outcome = soak::PlayGame(script, options);
    computer::Uninstall();
    return outcome;
}

class ComputerSoak : public testing::TestWithParam<int> {};

TEST_P(ComputerSoak, GamesWithComputerPlayersEndWithAWinnerAndKeepTheRules) {
    const Mix mix = Mixes[GetParam()];
    const std::uint64_t games = EnvNumber("ZABRO_SOAK_GAMES", 240) / 2;
    const std::uint64_t first = EnvNumber("ZABRO_SOAK_SEED", 1);
    int failures = 0;
    std::uint64_t played = 0, computerWins = 0;
    for (std::uint64_t n = first; n < first + games && failures < MaxReportedFailures; ++n) {
        if (n % 6 != static_cast<std::uint64_t>(GetParam())) continue;
        const auto seed = static_cast<std::uint32_t>(n);
        const int level = static_cast<int>(n / 6 % 3);
        // The people's careless keys are refused often; the computer's never.
        soak::RefusalWatch watch;
        const soak::Outcome outcome = PlayMix(seed, mix, level, {}, &watch);
        ++played;
        std::string verdict = soak::Verdict(outcome);
        if (verdict.empty() && watch.Refusals() > 0)
            verdict = std::to_string(watch.Refusals()) + " of the computer's keys refused, the first: " + watch.First();
        if (!verdict.empty()) {
            ++failures;
            const std::string path = WriteFailingScript(seed, MixScript(seed, mix));
            ADD_FAILURE() << "seed " << seed << ", " << mix.people << " people, " << mix.computers
                          << " computer players, level " << LevelNames[level] << ": " << verdict
                          << "\n  replay: zabro --headless --seed " << seed << " --computer " << mix.computers
                          << " --level " << LevelNames[level] << " --keys " << path << " --trace t.txt --screenshot s.png";
            continue;
        }
        if (game.computerPlayer[static_cast<std::size_t>(game.currentPlayer)] == 1) ++computerWins;
    }
    std::printf("computer soak: %llu games, %llu won by the computer, %d failing\n", static_cast<unsigned long long>(played),
                static_cast<unsigned long long>(computerWins), failures);
}

INSTANTIATE_TEST_SUITE_P(EveryMix, ComputerSoak, testing::Range(0, 6), [](const testing::TestParamInfo<int>& info) {
    const Mix mix = Mixes[info.param];
    return std::to_string(mix.people) + "People" + std::to_string(mix.computers) + "Computers";
});

// Tables the computer plays alone, every mix of its levels at two to four
// seats: every game ends with a winner, keeps the rules every turn, and not
// one of the computer's keys is refused. Six shards of the games, so that
// ctest can run them side by side.
class ComputerTables : public testing::TestWithParam<int> {};

TEST_P(ComputerTables, EveryMixOfLevelsPlaysWithoutARefusedKey) {
    const std::uint64_t games = EnvNumber("ZABRO_SOAK_GAMES", 240) * 5 / 4;
    const std::uint64_t first = EnvNumber("ZABRO_SOAK_SEED", 1);
    std::size_t keys = 0, refusals = 0;
    int failures = 0;
    for (std::uint64_t n = first; n < first + games && failures < MaxReportedFailures; ++n) {
        if (n % 6 != static_cast<std::uint64_t>(GetParam())) continue;
        const int g = static_cast<int>(n);
        computer::Settings settings;
        soak::SeatMixedLevels(g, settings);
        soak::RefusalWatch watch;
        const soak::Outcome outcome = soak::PlayComputerTable(g, soak::MixedTablePlayers(g), settings, &watch);
        keys += watch.ComputerKeys();
        refusals += watch.Refusals();
        std::string verdict = soak::Verdict(outcome);
        if (verdict.empty() && watch.Refusals() > 0)
            verdict = std::to_string(watch.Refusals()) + " of the computer's keys refused, the first: " + watch.First();
        if (!verdict.empty()) {
            ++failures;
            ADD_FAILURE() << "table " << g << " (zabro_tournament --soak --games 1 --first " << g << "): " << verdict;
        }
    }
    std::printf("computer tables: %zu keys typed, %zu refused\n", keys, refusals);
}

INSTANTIATE_TEST_SUITE_P(Shards, ComputerTables, testing::Range(0, 6));

// The watch sees the game's refusals in its trace, and counts only those
// after the computer's keys: a person's careless game, its keys taken for
// the computer's, shows every kind the people's keys provoke; taken for a
// person's, none.
TEST(ComputerTables, TheWatchCountsTheRefusalsThatFollowTheComputersKeys) {
    const soak::SoakScript script = soak::MakeSoakScript(5, soak::SetupNumber(4), MaxKeys);
    for (const bool computers : {true, false}) {
        SCOPED_TRACE(computers ? "the computer's keys" : "a person's keys");
        soak::RefusalWatch watch;
        std::size_t refusedNumbers = 0, names = 0;
        soak::PlayOptions options;
        options.seed = 5;
        options.trace = true;
        options.traceLine = [&](const std::string& line) {
            if (computers && line.find(" key ") != std::string::npos) watch.ComputerTyped(line.ends_with(" 13") ? '\r' : 'x');
            watch.Line(line);
            if (line.ends_with("console 74 19 10 0 \"NO\"")) ++refusedNumbers;
            if (line.find("\"Name: ______\"") != std::string::npos) ++names;
        };
        const soak::Outcome outcome = soak::PlayGame(script.keys, options);
        ASSERT_TRUE(outcome.won) << soak::Verdict(outcome);
        ASSERT_GT(refusedNumbers, 10u);
        ASSERT_GT(names, 10u);
        if (computers) {
            EXPECT_GE(watch.Refusals(), refusedNumbers);
        } else {
            EXPECT_EQ(watch.Refusals(), 0u);
        }
    }
}

// The computer uses no chance the seed does not fix: the same seed plays the
// same game, and the keys it read, typed by nobody else, play it again.
TEST(ComputerSoak, AGameReplaysFromItsSeedAndFromTheKeysItRead) {
    const std::uint32_t seed = 11;
    const Mix mix{1, 2};
    std::vector<std::string> keys;
    soak::PlayOptions recording;
    recording.trace = true;
    recording.traceLine = [&](const std::string& line) {
        const std::size_t at = line.find(" key ");
        if (at != std::string::npos) keys.push_back(line.substr(at + 5));
    };
    const soak::Outcome first = PlayMix(seed, mix, 1, recording);
    ASSERT_TRUE(first.won) << soak::Verdict(first);
    const int winner = game.currentPlayer, cardsDrawn = game.cardsDrawn;

    const soak::Outcome again = PlayMix(seed, mix, 1);
    EXPECT_EQ(again.keysRead, first.keysRead);
    EXPECT_EQ(again.virtualMs, first.virtualMs);
    EXPECT_EQ(game.currentPlayer, winner);

    // The keys as a script, with the computer's seats kept and nobody
    // supplying: every answer comes from the script.
    std::string script;
    for (const std::string& key : keys) {
        const int code = std::atoi(key.c_str());
        if (code == 0) {
            const int scan = std::atoi(key.c_str() + key.find(' ') + 1);
            script += scan >= 59 && scan <= 68 ? "{F" + std::to_string(scan - 58) + "}"
                    : scan == 72 ? "{Up}" : scan == 75 ? "{Left}" : scan == 77 ? "{Right}" : "{Down}";
        } else if (code == 13) {
            script += "{Enter}";
        } else if (code == 8) {
            script += "{Backspace}";
        } else if (code == 9) {
            script += "{Tab}";
        } else if (code == '{') {
            script += "{{";
        } else {
            script += static_cast<char>(code);
        }
    }
    soak::PlayOptions replay;
    replay.seed = seed;
    replay.computerRows = mix.computers;
    const soak::Outcome replayed = soak::PlayGame(script, replay);
    EXPECT_TRUE(replayed.won) << soak::Verdict(replayed);
    EXPECT_EQ(replayed.keysRead, first.keysRead);
    EXPECT_EQ(game.currentPlayer, winner);
    EXPECT_EQ(game.cardsDrawn, cardsDrawn);
}

// The number after "field": in the state JSON, -1 when it is missing.
int JsonNumber(const std::string& json, const std::string& field) {
    const std::size_t at = json.find("\"" + field + "\": ");
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + field.size() + 4);
}

// Plays the keys with the program itself, headless, writing the output named
// (as "--state-out", "--trace") to a file, whose text it returns; the
// program must end with status 0.
std::string CommandLineOutput(const std::string& keys, std::uint32_t seed, const std::string& option) {
    // Named after the test: ctest runs tests side by side.
    const std::string name = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string keysPath = name + ".keys", outputPath = name + ".out";
    std::ofstream(keysPath, std::ios::binary) << keys;
    const std::string command = std::string(ZABRO_EXECUTABLE) + " --headless --seed " + std::to_string(seed) +
                                " --keys " + keysPath + " " + option + " " + outputPath;
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(outputPath);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failing game is replayed from the command line, so the program must play
// exactly the game the soak played in-process.
TEST(Soak, TheCommandLineReplaysTheSameGame) {
    const std::uint32_t seed = 7;
    const soak::GameSetup setup = soak::SetupNumber(seed);
    const soak::SoakScript script = soak::MakeSoakScript(seed, setup, MaxKeys);
    soak::PlayOptions options;
    options.seed = seed;
    const soak::Outcome outcome = soak::PlayGame(script.keys, options);
    ASSERT_TRUE(outcome.won) << soak::Verdict(outcome);
    const int winner = game.currentPlayer;
    const int cardsDrawn = game.cardsDrawn;

    const std::string json = CommandLineOutput(script.keys, seed, "--state-out");
    EXPECT_EQ(JsonNumber(json, "currentPlayer"), winner);
    EXPECT_EQ(JsonNumber(json, "cardsDrawn"), cardsDrawn);
}

// The benchmark's traced games format every line the command line writes
// with --trace; untraced, none.
TEST(Soak, ATracedGameTracesEveryLineOfTheCommandLine) {
    const std::uint32_t seed = 3;
    const soak::SoakScript script = soak::MakeSoakScript(seed, soak::SetupNumber(seed), MaxKeys);
    soak::PlayOptions options;
    options.seed = seed;
    options.checkEveryTurn = false;
    EXPECT_EQ(soak::PlayGame(script.keys, options).traceLines, 0u);
    options.trace = true;
    const soak::Outcome traced = soak::PlayGame(script.keys, options);
    ASSERT_TRUE(traced.won) << soak::Verdict(traced);

    const std::string trace = CommandLineOutput(script.keys, seed, "--trace");
    const auto lines = static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n'));
    EXPECT_GT(lines, 1000u);
    EXPECT_EQ(traced.traceLines, lines);
}

// The output checks themselves: each broken file is reported.
TEST(Soak, TheOutputChecksReportEveryBrokenFile) {
    std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(20, '\0') + "data" + std::string(12, '\0');
    wav[4] = 44;   // 52 bytes: RIFF size 44, data size 8
    wav[40] = 8;
    const std::string json = "{\"numberOfPlayers\": 2, \"players\": [{\"name\": \"A\\u00c9\"}]}\n";
    const std::string trace = "0 textmode\n12.5 key 13\n40 exit 0\n";
    ASSERT_EQ(soak::CheckOutputs(0, trace, json, wav), "");
    EXPECT_EQ(soak::CheckOutputs(3, "0 textmode\n7 stop\n", json, wav), "");
    struct Broken {
        const char* what;
        int status;
        std::string trace, json, wav;
        const char* report;
    };
    const Broken cases[] = {
        {"no end", 0, "0 textmode\n", json, wav, "0 lines of exit or stop"},
        {"two ends", 0, "5 stop\n40 exit 0\n", json, wav, "2 lines of exit or stop"},
        {"end not last", 0, "40 exit 0\n41 quiet\n", json, wav, "ends with '41 quiet'"},
        {"other status", 4, trace, json, wav, "the status is 4"},
        {"stop for an exit", 0, "7 stop\n", json, wav, "the status is 0"},
        {"cut mid-line", 0, "40 exit 0\n41 qu", json, wav, "no line end"},
        {"WAV cut short", 0, trace, json, wav.substr(0, 50), "WAV header"},
        {"WAV longer than said", 0, trace, json, wav + "xx", "WAV header"},
        {"no WAV", 0, trace, json, "", "WAV header"},
        {"JSON cut short", 0, trace, json.substr(0, 30), wav, "not JSON"},
        {"empty JSON", 0, trace, "", wav, "not JSON"},
        {"JSON with junk after", 0, trace, json + "}", wav, "not JSON"},
    };
    for (const Broken& c : cases)
        EXPECT_NE(soak::CheckOutputs(c.status, c.trace, c.json, c.wav).find(c.report), std::string::npos)
            << c.what << ": " << soak::CheckOutputs(c.status, c.trace, c.json, c.wav);
}

// The checks themselves: each broken record of the table is reported.
struct BrokenRecord {
    const char* what;
    void (*breakIt)();
    const char* report;   // a part of the report
};

void StartOfGame() {
    game = GameState{};
    game.numberOfPlayers = 3;
    game.currentPlayer = 2;
    game.deckPosition = game.cardsDrawn = 7;
    for (int i = 1; i <= DeckSize; ++i) game.deckOrder[static_cast<std::size_t>(i)] = static_cast<int16>(i);
    for (int p = 1; p <= 3; ++p)
        for (int t = 1; t <= 4; ++t) {
            Token(p, t).pathPosition = PathStart;
            Token(p, t).boardSquare = BoardSquareStart;
            Token(p, t).inStart = 1;
        }
}

void PlaceToken(int p, int t, int path) {
    Token(p, t).inStart = 0;
    Token(p, t).pathPosition = static_cast<int16>(path);
    Token(p, t).boardSquare = static_cast<int16>(BoardSquareOfPath(p, path));
    Token(p, t).atHome = path == PathHome ? 1 : 0;
}

const BrokenRecord BrokenRecords[] = {
    {"in START away from START", [] { Token(1, 2).pathPosition = 5; }, "inStart"},
    {"in START on a track square", [] { Token(1, 2).boardSquare = 17; }, "disagree"},
    {"at HOME short of HOME", [] { PlaceToken(2, 1, 64); Token(2, 1).atHome = 1; }, "atHome"},
    {"square and path apart", [] { PlaceToken(3, 4, 20); Token(3, 4).boardSquare++; }, "disagree"},
    {"two of one colour on a square", [] { PlaceToken(1, 1, 12); PlaceToken(1, 3, 12); }, "share"},
    {"two colours on a square",
     [] {
         PlaceToken(1, 1, 12);
         for (int path = 2; path <= 60; ++path)
             if (BoardSquareOfPath(2, path) == Token(1, 1).boardSquare) PlaceToken(2, 2, path);
     },
     "share"},
    {"deck counters apart", [] { game.cardsDrawn = 8; }, "cardsDrawn"},
    {"deck past its end", [] { game.deckPosition = game.cardsDrawn = 46; }, "deckPosition"},
    {"a card twice in the deck", [] { game.deckOrder[3] = 4; }, "deckOrder"},
    {"nobody's turn", [] { game.currentPlayer = 4; }, "currentPlayer"},
    {"blocked left over", [] { Token(3, 1).blocked = 1; }, "blocked"},
    {"splitBlocked left over", [] { Token(2, 4).splitBlocked = 1; }, "splitBlocked"},
    {"cannotMove left over", [] { Token(1, 1).cannotMove = 1; }, "cannotMove"},
    {"bumpTarget left over", [] { Player(3).bumpTarget = 1; }, "bumpTarget"},
    {"exchangeTarget left over", [] { Player(2).exchangeTarget = 1; }, "exchangeTarget"},
};

TEST(Soak, TheTurnChecksReportEveryBrokenRule) {
    StartOfGame();
    PlaceToken(1, 1, 30);
    PlaceToken(2, 3, 0);
    PlaceToken(3, 2, 63);
    PlaceToken(3, 3, 66);
    ASSERT_EQ(soak::CheckTurnStart(false), "") << "a sound record";
    for (const BrokenRecord& broken : BrokenRecords) {
        StartOfGame();
        broken.breakIt();
        EXPECT_NE(soak::CheckTurnStart(false).find(broken.report), std::string::npos)
            << broken.what << ": " << soak::CheckTurnStart(false);
    }
    game = GameState{};
}

// A routine that waits for ever without asking for a key is stopped as a hang.
TEST(Soak, AClockRunningOnWithoutKeysIsAHang) {
    platform::headless::HeadlessHost headless({});
    soak::BoundedHost host(headless, 5000);
    platform::SetHost(&host);
    const int status = RunProgram([] {
        for (;;) Delay(1000);
    });
    platform::SetHost(nullptr);
    platform::ResetRuntime();
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(host.Hung());
}

}  // namespace
