// Soak: whole games with seeded random keys, for two, three and four players
// and both answers to both options, the game record checked at the start of
// every turn. A short run is part of the suite; tools/soak runs thousands.
//
// ZABRO_SOAK_GAMES (default 240) and ZABRO_SOAK_SEED (default 1) choose the
// games; ZABRO_SOAK_OUT the folder for the key scripts of failing games
// (default: the working folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clock.h"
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

// The number after "field": in the state JSON, -1 when it is missing.
int JsonNumber(const std::string& json, const std::string& field) {
    const std::size_t at = json.find("\"" + field + "\": ");
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + field.size() + 4);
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

    const std::string keysPath = testing::TempDir() + "soak_replay.keys";
    const std::string statePath = testing::TempDir() + "soak_replay.json";
    std::ofstream(keysPath, std::ios::binary) << script.keys;
    const std::string command = std::string(ZABRO_EXECUTABLE) + " --headless --seed " + std::to_string(seed) +
                                " --keys " + keysPath + " --state-out " + statePath;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(statePath);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(JsonNumber(json, "currentPlayer"), winner);
    EXPECT_EQ(JsonNumber(json, "cardsDrawn"), cardsDrawn);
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
