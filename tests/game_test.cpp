// Whole turns and whole games, played headless with a stacked deck and a
// key script: the turn order, the cards that bring tokens out of START, the
// draw again of the 2, and a game played to its winner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "platform/host.h"
#include "rules/board_paths.h"
#include "rules/deck.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"
#include "rules/turn.h"

namespace {

using platform::headless::Session;
using platform::headless::SessionOptions;

// The set-up screens: the names, then Enter to end the entry (not needed
// after a fourth name), a key for the credits, Yes to the slide option and
// Yes to fast mode.
std::string SetupKeys(int players) {
    const char* names[] = {"", "Ann", "Bob", "Cy", "Di"};
    std::string keys;
    for (int p = 1; p <= players; ++p) keys += std::string(names[p]) + "{Enter}";
    if (players < 4) keys += "{Enter}";
    return keys + " yy";
}

struct Played {
    int status = 0;
    std::vector<std::string> events;   // trace lines without their times
    std::vector<std::string> trace;    // the same lines with their times

    int Count(const std::string& line) const {
        return static_cast<int>(std::count(events.begin(), events.end(), line));
    }
    // The values of one traced text at one place, in the order shown.
    std::vector<std::string> TextsAt(const std::string& placeAndStyle) const {
        std::vector<std::string> texts;
        const std::string prefix = "text 0 " + placeAndStyle + " ";
        for (const auto& line : events) {
            if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(line.find('"')));
        }
        return texts;
    }
};

Played PlayGame(const std::string& keys, const std::string& deck) {
    game = GameState{};
    Session session(SessionOptions{keys, 1u, deck});
    Played run;
    run.status = session.Run(RunGame);
    run.events = session.Events();
    run.trace = session.Trace();
    return run;
}

double TimeOf(const std::string& traceLine) { return std::stod(traceLine); }

// The name at the top of the draw panel: whose turn it is.
std::vector<std::string> TurnNames(const Played& run) {
    std::vector<std::string> names;
    for (const auto& line : run.events) {
        if (line.rfind("text 0 502 30 1 3 1 1 ", 0) == 0) names.push_back(line.substr(line.find('"')));
    }
    return names;
}

void ExpectToken(int player, int token, int path, int square, int inStart) {
    const TokenRecord& record = Token(player, token);
    EXPECT_EQ(record.pathPosition, path) << "player " << player << " token " << token;
    EXPECT_EQ(record.boardSquare, square) << "player " << player << " token " << token;
    EXPECT_EQ(record.inStart, inStart) << "player " << player << " token " << token;
}

// Cards 3 to 12 while every token is in START: each turn shows "No Move
// Yet !!" and passes, and the turns go round 1, 2, ..., n, 1. A key typed
// ahead while a turn is played is thrown away before the next draw.
TEST(GameLoop, TurnsGoRoundAndCardsThreeToTwelveWaitForAStart) {
    const std::string deck = "10,14,18,22,26,30,34,38";   // 3, 4, 5, 7, 8, 10, 11, 12
    const char* quoted[] = {"", "\"ANN\"", "\"BOB\"", "\"CY\"", "\"DI\""};
    for (int players = 2; players <= 4; ++players) {
        SCOPED_TRACE(players);
        std::string keys = SetupKeys(players);
        for (int turn = 1; turn <= 2 * players; ++turn) keys += " {ahead}x";
        const Played run = PlayGame(keys, deck);

        EXPECT_EQ(run.status, 3);   // the script ran out at the next draw
        const auto names = TurnNames(run);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(2 * players + 1));
        for (std::size_t turn = 0; turn < names.size(); ++turn) {
            EXPECT_EQ(names[turn], quoted[turn % players + 1]) << "turn " << turn + 1;
        }
        EXPECT_EQ(run.Count("text 0 502 112 1 3 1 1 11 \"No Move Yet !!\""), 2 * players);
        EXPECT_EQ(run.Count("discard 120"), 2 * players);
        EXPECT_EQ(game.currentPlayer, 1);
        EXPECT_EQ(game.cardsDrawn, 2 * players);
        for (int p = 1; p <= players; ++p) {
            for (int t = 1; t <= 4; ++t) ExpectToken(p, t, 1, 500, 1);
        }
    }
}

// Player 1 starts a token with a 1. Player 2 starts one with a 2, draws
// again, moves it 2 with a second 2, draws again and moves it 3 with the
// third card; only then is it player 1's turn again.
TEST(GameLoop, StartingWithTheOneAndTheTwoAndDrawingAgainTwice) {
    const std::string keys = SetupKeys(2) + " 1" + " 3" + " " + " ";
    const Played run = PlayGame(keys, "1,6,7,10");

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(TurnNames(run), (std::vector<std::string>{"\"ANN\"", "\"BOB\"", "\"ANN\""}));
    EXPECT_EQ(run.TextsAt("502 130 1 5 1 1 13"),
              (std::vector<std::string>{"\"1\"", "\"2\"", "\"2\"", "\"3\""}));
    EXPECT_EQ(run.Count("text 0 502 190 1 3 1 1 15 \"again\""), 2);
    // The lone token is announced in the style the notice inherits: size 2,
    // after the forward question of the second 2 and after the 2's handler
    // has drawn the 3.
    EXPECT_EQ(run.Count("text 0 502 225 1 2 1 1 10 \"Auto-Move\""), 2);
    EXPECT_EQ(run.Count("text 0 550 255 1 2 1 1 2 \"3\""), 2);
    EXPECT_EQ(game.currentPlayer, 1);
    EXPECT_EQ(game.cardsDrawn, 4);

    ExpectToken(1, 1, 2, 47, 0);
    ExpectToken(2, 3, 7, 7, 0);   // on its own slide's start: no slide
    for (int t : {2, 3, 4}) ExpectToken(1, t, 1, 500, 1);
    for (int t : {1, 2, 4}) ExpectToken(2, t, 1, 500, 1);
    EXPECT_EQ(game.slideHappened, 0);
}

// A function or arrow key pressed at a wait for any key ends that wait and
// no other: its second byte must not answer the next wait as well.
TEST(GameLoop, AnExtendedKeyAnswersOneWaitOnly) {
    // Slow mode: F2 at "Press Any Key to draw again" draws the second card,
    // whose window must stay up until a key of its own.
    const Played drawAgain = PlayGame("Ann{Enter}Bob{Enter}{Enter}xynxx1{F2}", "6,18,19");
    EXPECT_EQ(drawAgain.status, 3);
    const auto f2 = std::find(drawAgain.events.begin(), drawAgain.events.end(), "key 0 60");
    ASSERT_NE(f2, drawAgain.events.end());
    EXPECT_NE(std::find(f2, drawAgain.events.end(), "visual 1"), drawAgain.events.end());
    EXPECT_EQ(std::find(f2, drawAgain.events.end(), "visual 0"), drawAgain.events.end());

    // F2 at the apology for too few names: the first name is typed afresh.
    const Played apology = PlayGame("{Enter}{F2}" + SetupKeys(2), "1");
    EXPECT_EQ(apology.status, 3);
    EXPECT_EQ(Player(1).name.str(), "Ann");
}

// One fast-mode turn of a card whose token is asked for, as the player sees
// it: the board captured first, the draw panel and the status bar, the labels
// hidden once the key is read, "Press Any Key" erased and the card's name
// held for a second; then the chosen token named before it moves, and the
// panel cleared after the move, before the next turn's capture.
TEST(GameLoop, AFastModeTurnOnScreen) {
    // Ann starts token 1 with a 1 and moves it on with a 3, starts token 2
    // with the next 1, then picks token 2 for a 5; Bob's 3s find no move.
    const Played run = PlayGame(SetupKeys(2) + " 1    s2  2", "1,10,11,12,2,13,18");
    ASSERT_EQ(run.status, 3);
    const auto& events = run.events;
    const auto name = std::find(events.rbegin(), events.rend(), "text 0 502 30 1 3 1 1 14 \"ANN\"");
    ASSERT_NE(name, events.rend());
    const auto first = static_cast<std::size_t>(events.rend() - name) - 1 - 4;

    const std::vector<std::string> turn = {
        "get 0 0 0 368 285",
        "bar 0 372 0 638 285 0",
        "bar 0 412 82 600 189 4",
        "bar 0 416 85 596 186 8",
        "text 0 502 30 1 3 1 1 14 \"ANN\"",
        "text 0 502 112 1 2 1 1 7 \"Draw\"",
        "text 0 502 150 1 2 1 1 14 \"Your Card\"",
        "text 0 502 260 1 1 1 1 15 \"Press Any Key\"",
        "bar 0 0 324 639 336 1",
        "rect 0 0 324 639 336 10",
        "text 0 65 331 0 1 1 1 7 \"F1-SoundOn\"",
        "text 0 165 331 0 1 1 1 7 \"F2-Quit\"",
        "text 0 265 331 0 1 1 1 7 \"F3-MusicOn\"",
        "text 0 385 331 0 1 1 1 7 \"F4-FastMode\"",
        "text 0 525 331 0 1 1 1 7 \"F5-Instructions\"",
        "key 32",
        "text 0 65 331 0 1 1 1 1 \"F1-SoundOn\"",
        "text 0 165 331 0 1 1 1 1 \"F2-Quit\"",
        "text 0 265 331 0 1 1 1 1 \"F3-MusicOn\"",
        "text 0 385 331 0 1 1 1 1 \"F4-FastMode\"",
        "text 0 525 331 0 1 1 1 1 \"F5-Instructions\"",
        "text 0 502 331 0 1 1 1 7 \"Ctrl-Break to quit\"",
        "active 0",
        "visual 0",
        "text 0 502 260 1 1 1 1 0 \"Press Any Key\"",
        "bar 0 416 85 596 186 8",
        "text 0 502 130 1 5 1 1 13 \"5\"",
    };
    ASSERT_LE(first + turn.size() + 1, events.size());
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(first),
                                       events.begin() + static_cast<std::ptrdiff_t>(first + turn.size())),
              turn);
    const std::size_t big = first + turn.size() - 1;
    EXPECT_EQ(TimeOf(run.trace[big + 1]) - TimeOf(run.trace[big]), 1000);

    const std::vector<std::string> announced = {
        "bar 0 400 100 600 195 0",
        "text 0 502 115 1 2 1 1 15 \"and is\"",
        "text 0 502 145 1 2 1 1 15 \"moving token\"",
        "text 0 480 175 1 2 1 1 15 \"Number\"",
        "text 0 540 175 1 2 1 1 14 \"2\"",
        "put 0 0 0 369 286 0",   // the move starts from the board snapshot
    };
    const auto bar = std::search(events.begin() + static_cast<std::ptrdiff_t>(big), events.end(),
                                 announced.begin(), announced.end());
    EXPECT_NE(bar, events.end());
    // After the move the panel is cleared, then the next turn captures the board.
    const auto capture = std::find(events.rbegin(), events.rend(), "get 0 0 0 368 285");
    ASSERT_LT(capture + 1, events.rend());
    EXPECT_EQ(capture[1], "bar 0 372 0 638 285 0");
    EXPECT_EQ(game.currentPlayer, 2);
    ExpectToken(1, 1, 5, 50, 0);
    ExpectToken(1, 2, 7, 52, 0);   // on its own slide's start: no slide
}

// The turn executor alone, on a prepared board.
class TurnExecutor : public testing::Test {
protected:
    void SetUp() override {
        game = GameState{};
        game.numberOfPlayers = 2;
        game.soundOn = 1;
        game.musicOn = 1;
        game.moveAccepted = 1;
        game.currentPlayer = 1;
        game.currentToken = 1;
        for (int p = 1; p <= 4; ++p) {
            Player(p).displayName = p == 1 ? "ANN" : "BOB";
            Player(p).color = static_cast<int16>(ConstantsOf(p).colour);
            for (int t = 1; t <= 4; ++t) {
                Player(p).tokenImages[t] = {12, 0, 9, 0};
                Token(p, t).label = std::string(1, static_cast<char>('0' + t));
                Put(p, t, 1);
            }
        }
    }

    static void Put(int player, int token, int path) {
        TokenRecord& record = Token(player, token);
        record.pathPosition = static_cast<int16>(path);
        record.boardSquare = static_cast<int16>(BoardSquareOfPath(player, path));
        record.inStart = path == 1;
        record.atHome = path == 66;
    }

    // Runs the 2's handler as the game loop would after drawing it.
    Played PlayTwo(const std::string& keys, const std::string& deck) {
        Session session(SessionOptions{keys, 1u, deck});
        Played run;
        run.status = session.Run([] {
            int driver = Detect, mode = 0;
            RegisterBGIdriver(BuiltInEgaVgaDriver());
            RegisterBGIfont(BuiltInTriplexFont());
            InitGraph(driver, mode, "");
            ShuffleDeck();
            game.deckPosition = 0;
            game.cardsDrawn = 0;
            game.cardValue = 2;
            game.cardName = "2";
            ExecuteTurn();
        });
        run.events = session.Events();
        return run;
    }
};

// Nothing can move with the 2 (no token in START, the one on the track
// would pass HOME): the "Draw Again." notice, and the second card is still
// drawn and played.
TEST_F(TurnExecutor, ATwoWithNothingToMoveStillDrawsAgain) {
    Put(1, 1, 65);
    for (int t : {2, 3, 4}) Put(1, t, 66);
    const Played run = PlayTwo(" ", "1");   // the draw-again key; then a 1
    EXPECT_EQ(run.Count("text 0 502 230 1 3 1 1 15 \"Draw Again.\""), 1);
    EXPECT_EQ(run.Count("text 0 502 190 1 3 1 1 15 \"again\""), 1);
    EXPECT_EQ(game.cardsDrawn, 1);
    EXPECT_EQ(game.cardValue, 1);
    EXPECT_EQ(Token(1, 1).pathPosition, 66);
    EXPECT_EQ(Token(1, 1).atHome, 1);
}

// A 2 that brings the fourth token HOME wins before the second card.
TEST_F(TurnExecutor, ATwoThatBringsTheLastTokenHomeEndsTheGame) {
    Put(1, 1, 64);
    for (int t : {2, 3, 4}) Put(1, t, 66);
    const Played run = PlayTwo("", "1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.Count("text 0 502 250 1 4 1 1 15 \"WINNER !!!\""), 1);
    EXPECT_EQ(run.Count("text 0 502 190 1 3 1 1 15 \"again\""), 0);
    EXPECT_EQ(game.cardsDrawn, 0);
    EXPECT_EQ(run.events.end()[-2], "textmode");
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A whole two-player game through the program itself. Ann brings her tokens
// out one at a time and takes each round the track and HOME by exact counts,
// never landing on another colour's slide; Bob never gets a card that could
// start a token, and Ann's ZABRO cards find nobody to bump. The 99 cards
// span two reshuffles.
TEST(WholeGame, AnnWinsAndTheProgramEndsWithStatusZero) {
    const std::string deck =
        "1,14,26,15,18,16,2,17,42,22,3,23,43,24,44,25,27,30,45,31,28,32,38,33,6,39,34,19,35,7,"
        "4,36,29,37,20,10,40,11,5,12,8,9,13,21,41,"
        "14,38,15,1,16,18,17,2,22,3,23,42,24,4,25,39,30,40,31,41,32,6,26,33,27,34,5,35,28,36,"
        "7,19,37,29,10,43,11,44,12,45,13,8,9,20,21,"
        "38,14,39,15,40,16,18,17,1";
    // Draw keys are blanks; "1", "2" pick the token to start, "F" moves the
    // token on the track with a 1 or a 2 rather than starting another.
    const std::string keys =
        SetupKeys(2) +
        " 1      F    F              F     F 2        F  F F     "
        "  F    F  3            F     F                           ";
    const std::string dir = testing::TempDir();
    const std::string keyFile = dir + "zabro_game_keys.txt";
    const std::string stateFile = dir + "zabro_game_state.json";
    const std::string traceFile = dir + "zabro_game_trace.txt";
    std::ofstream(keyFile) << keys;
    const std::string command = std::string(ZABRO_EXECUTABLE) + " --headless --seed 7 --deck " +
                                deck + " --keys " + keyFile + " --state-out " + stateFile +
                                " --trace " + traceFile + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string state = ReadFile(stateFile);
    const std::string home = R"({"pathPosition": 66, "boardSquare": 105, "inStart": 0, "atHome": 1})";
    const std::string start = R"({"pathPosition": 1, "boardSquare": 500, "inStart": 1, "atHome": 0})";
    EXPECT_NE(state.find(R"("displayName": "ANN", "color": 14, "tokens": [)" + home + ", " + home +
                         ", " + home + ", " + home + "]"),
              std::string::npos)
        << state;
    EXPECT_NE(state.find(R"("displayName": "BOB", "color": 2, "tokens": [)" + start + ", " + start +
                         ", " + start + ", " + start + "]"),
              std::string::npos)
        << state;
    EXPECT_NE(state.find(R"("currentPlayer": 1, "cardValue": 1, "drawnCard": 1, "deckPosition": 9, "cardsDrawn": 9)"),
              std::string::npos)
        << state;

    const std::string trace = ReadFile(traceFile);
    auto count = [&](const std::string& text) {
        int n = 0;
        for (auto at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\"ReShuffling the Deck.\""), 2);
    EXPECT_EQ(count(" text 0 502 90 1 3 1 1 13 \"CONGRATULATIONS\""), 4);
    EXPECT_EQ(count(" text 0 502 180 1 4 1 1 15 \"ALL of them !!\""), 1);
    EXPECT_EQ(count(" text 0 502 250 1 4 1 1 15 \"WINNER !!!\""), 1);
    // The winner screen: the names and the four tokens, half a second, the
    // board blacked out by putting it over itself, the thanks; two seconds
    // after the last second's pause the text screen.
    const auto winner = trace.find(" text 0 502 45 1 2 1 1 14 \"CONGRATULATIONS\"\n");
    ASSERT_NE(winner, std::string::npos);
    const auto lineStart = trace.rfind('\n', winner) + 1;
    const double shown = std::stod(trace.substr(lineStart));
    std::vector<std::string> lines;
    for (std::size_t at = lineStart; at < trace.size() && lines.size() < 13;) {
        const auto end = trace.find('\n', at);
        const std::string line = trace.substr(at, end - at);
        const auto space = line.find(' ');
        lines.push_back(std::to_string(static_cast<int>(std::stod(line) - shown)) + line.substr(space));
        at = end + 1;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0 text 0 502 45 1 2 1 1 14 \"CONGRATULATIONS\"",
                         "0 text 0 502 90 1 3 1 1 14 \"ANN\"",
                         "0 put 0 452 139 13 10 0",
                         "0 put 0 484 139 13 10 0",
                         "0 put 0 516 139 13 10 0",
                         "0 put 0 548 139 13 10 0",
                         "0 text 0 502 200 1 3 1 1 10 \"is the\"",
                         "0 text 0 502 250 1 4 1 1 15 \"WINNER !!!\"",
                         "500 get 0 0 0 368 285",
                         "500 put 0 0 0 369 286 1",
                         "510 text 0 20 155 1 3 0 1 10 \"Thank You for playing\"",
                         "510 text 0 20 210 1 3 0 1 12 \"        ZABRO!         \"",
                         "3510 textmode",
                     }));
    EXPECT_EQ(count(" put 0 0 0 369 286 1\n"), 1);
    EXPECT_EQ(trace.substr(trace.size() - 8), " exit 0\n");
}

}  // namespace
