// Token movement: the squares a move passes, bumps, slides and HOME.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "presentation/board.h"
#include "presentation/scaling.h"
#include "rules/board_paths.h"
#include "rules/game_state.h"
#include "rules/movement.h"

namespace {

// A token on a path position (1 START, 66 HOME) with its board square.
void Put(int player, int token, int path) {
    TokenRecord& record = Token(player, token);
    record.pathPosition = static_cast<int16>(path);
    record.boardSquare = static_cast<int16>(BoardSquareOfPath(player, path));
    record.inStart = path == 1;
    record.atHome = path == 66;
}

class Movement : public testing::Test {
protected:
    void SetUp() override {
        game = GameState{};
        game.numberOfPlayers = 4;
        game.soundOn = 1;
        game.musicOn = 1;
        for (int p = 1; p <= 4; ++p) {
            Player(p).color = static_cast<int16>(ConstantsOf(p).colour);
            Player(p).displayName = std::string("P") + static_cast<char>('0' + p);
            for (int t = 1; t <= 4; ++t) Put(p, t, 1);
        }
    }

    void Forward(int player, int token, int count) {
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.cardValue = static_cast<int16>(count);
        MoveTokenForward();
    }

    void Backward(int player, int token, int count) {
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.cardValue = static_cast<int16>(count);
        MoveTokenBackward();
    }

    static void ExpectAt(int player, int token, int path, int square) {
        const TokenRecord& record = Token(player, token);
        EXPECT_EQ(record.pathPosition, path) << "player " << player << " token " << token;
        EXPECT_EQ(record.boardSquare, square) << "player " << player << " token " << token;
    }

    static void ExpectInStart(int player, int token) {
        const TokenRecord& record = Token(player, token);
        EXPECT_EQ(record.pathPosition, 1) << "player " << player << " token " << token;
        EXPECT_EQ(record.boardSquare, 500) << "player " << player << " token " << token;
        EXPECT_EQ(record.inStart, 1) << "player " << player << " token " << token;
    }
};

TEST_F(Movement, StartingPutsTheTokenOnItsExitSquareAndBumpsAnOpponentThere) {
    for (int p = 1; p <= 4; ++p) {
        SetUp();
        const int opponent = p % 4 + 1;
        TokenRecord& there = Token(opponent, 2);
        there.boardSquare = static_cast<int16>(ConstantsOf(p).exitSquare);
        there.inStart = 0;
        game.currentPlayer = static_cast<int16>(opponent);
        game.currentToken = 2;
        PathPositionFromSquare();

        Forward(p, 3, 1);
        ExpectAt(p, 3, 2, ConstantsOf(p).exitSquare);
        EXPECT_EQ(Token(p, 3).inStart, 1);   // the caller clears it
        ExpectInStart(opponent, 2);
    }
}

struct MoveCase {
    const char* what;
    int player, from, count;
    bool backward;
    int path, square, cardValueAfter;
};

constexpr MoveCase MoveCases[] = {
    {"player 1 from 58 into the safety zone", 1, 58, 5, false, 63, 102, 5},
    {"player 2 from 60 into the safety zone", 2, 60, 5, false, 65, 204, 5},
    {"player 3 over board square 60", 3, 44, 3, false, 47, 2, 3},
    {"player 4 over board square 60", 4, 28, 5, false, 33, 3, 5},
    {"63 by 3 is HOME", 1, 63, 3, false, 66, 105, 3},
    {"4 back from 2 crosses the diamond", 1, 2, 4, true, 58, 43, 5},
    {"4 back from 3", 3, 3, 4, true, 59, 14, 5},
    {"4 back from 4 ends on the entrance", 2, 4, 4, true, 60, 60, 5},
    {"4 back from 62 leaves the safety zone", 4, 62, 4, true, 58, 28, 4},
    {"1 back from 61", 3, 61, 1, true, 60, 15, 1},
    {"4 back on the track", 2, 30, 4, true, 26, 26, 4},
};

TEST_F(Movement, MovesEndOnTheirSquares) {
    for (const auto& c : MoveCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Put(c.player, 1, c.from);
        if (c.backward) {
            Backward(c.player, 1, c.count);
        } else {
            Forward(c.player, 1, c.count);
        }
        ExpectAt(c.player, 1, c.path, c.square);
        EXPECT_EQ(Token(c.player, 1).atHome, c.path == 66);
        EXPECT_EQ(game.cardValue, c.cardValueAfter);
        EXPECT_EQ(game.slideHappened, 0);
    }
}

TEST_F(Movement, LandingOnAnOpponentSendsOnlyThatTokenBack) {
    Put(1, 1, 20);               // board 5
    Put(2, 1, 8);                // board 8: the landing square
    Put(3, 1, 57);               // board 12: not touched
    Put(4, 2, 36);               // board 6: passed over, stays
    Forward(1, 1, 3);
    ExpectAt(1, 1, 23, 8);
    ExpectInStart(2, 1);
    ExpectAt(3, 1, 57, 12);
    ExpectAt(4, 2, 36, 6);

    // Backward landings bump too.
    Put(3, 2, 54);               // board 9
    Put(1, 2, 28);               // board 13
    Backward(1, 2, 4);
    ExpectAt(1, 2, 24, 9);
    ExpectInStart(3, 2);
}

// Player 1 lands on board square 59, the start of player 2's slide over 60
// and 1 to 2: the opponent on the start is bumped, and every token on the
// slide, the mover's own included, is swept back to START.
TEST_F(Movement, ASlideSweepsTokensOfEveryColourOffItsSquares) {
    Put(1, 1, 11);               // board 56
    Put(3, 1, 44);               // board 59, the slide's start
    Put(2, 2, 60);               // board 60
    Put(1, 2, 16);               // board 1, the mover's own token
    Put(4, 3, 32);               // board 2, the slide's end
    Put(4, 4, 33);               // board 3, just past the slide
    Forward(1, 1, 3);
    ExpectAt(1, 1, 17, 2);
    EXPECT_EQ(game.cardValue, 3);
    EXPECT_EQ(game.slideHappened, 1);
    ExpectInStart(3, 1);
    ExpectInStart(2, 2);
    ExpectInStart(1, 2);
    ExpectInStart(4, 3);
    ExpectAt(4, 4, 33, 3);
}

TEST_F(Movement, NoSlideOnTheMoversOwnSlides) {
    Put(1, 1, 55);               // to 59 = board 44, player 1's 3-step slide
    Forward(1, 1, 4);
    ExpectAt(1, 1, 59, 44);
    EXPECT_EQ(game.slideHappened, 0);

    Put(1, 2, 2);                // to 7 = board 52, player 1's 4-step slide
    Forward(1, 2, 5);
    ExpectAt(1, 2, 7, 52);
    EXPECT_EQ(game.slideHappened, 0);
    EXPECT_EQ(game.cardValue, 5);
}

TEST_F(Movement, ABackwardMoveOntoAForeignSlideStartSlidesForward) {
    Put(2, 1, 18);               // board 18
    Put(1, 4, 32);               // board 17, the slide's end
    Put(4, 1, 46);               // board 16 (player 4's 46), on the slide
    Backward(2, 1, 4);           // onto 14, player 3's 3-step slide to 17
    ExpectAt(2, 1, 17, 17);
    EXPECT_EQ(game.cardValue, 3);
    EXPECT_EQ(game.slideHappened, 1);
    ExpectInStart(4, 1);
    ExpectInStart(1, 4);
}

TEST_F(Movement, SlideIfOnSlideStartSlidesOnlyOnForeignSlides) {
    Put(4, 1, 52);               // board 22: player 3's 4-step slide
    game.currentPlayer = 4;
    game.currentToken = 1;
    SlideIfOnSlideStart();
    ExpectAt(4, 1, 56, 26);
    EXPECT_EQ(game.cardValue, 4);

    SetUp();
    Put(4, 1, 59);               // board 29: player 4's own slide
    game.currentPlayer = 4;
    game.currentToken = 1;
    game.cardValue = 11;
    SlideIfOnSlideStart();
    ExpectAt(4, 1, 59, 29);
    EXPECT_EQ(game.cardValue, 11);
}

TEST_F(Movement, OnlyTokensOfPlayersInTheGameAreTouched) {
    game.numberOfPlayers = 2;
    Put(1, 1, 20);               // board 5
    Put(3, 1, 53);               // board 8: player 3 is not playing
    Forward(1, 1, 3);
    ExpectAt(3, 1, 53, 8);
}

}  // namespace

// The same moves as the players see and hear them: the squares shown, the
// messages, the tones and the time they take.
namespace {

class MovementOnScreen : public DialogTest {
protected:
    void SetUp() override {
        NewGame(4);
        for (int p = 1; p <= 4; ++p) {
            for (int t = 1; t <= 4; ++t) Put(p, t, 1);
        }
    }

    static void Put(int player, int token, int path) {
        TokenRecord& record = Token(player, token);
        record.pathPosition = static_cast<int16>(path);
        record.boardSquare = static_cast<int16>(BoardSquareOfPath(player, path));
        record.inStart = path == 1;
        record.atHome = path == 66;
    }

    void Move(int player, int token, int count, bool backward = false) {
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.cardValue = static_cast<int16>(count);
        Run("", backward ? MoveTokenBackward : MoveTokenForward);
    }

    // The traced PutImage of a token picture at a path position's place.
    static std::string TokenAt(int player, int token, int path) {
        const int16 p = game.currentPlayer, t = game.currentToken, s = game.stepIndex;
        const int16 x = game.squareX, y = game.squareY;
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.stepIndex = static_cast<int16>(path);
        LocateSquare();
        std::string line = "put 0 " + std::to_string(game.squareX) + " " +
                           std::to_string(game.squareY) + " 13 10 0";
        game.currentPlayer = p;
        game.currentToken = t;
        game.stepIndex = s;
        game.squareX = x;
        game.squareY = y;
        return line;
    }

    // Token pictures put anywhere, in order (square pictures are 1 x 1 here).
    std::vector<std::string> TokenPuts() const {
        std::vector<std::string> puts;
        for (const auto& line : Kind("put")) {
            if (line.size() > 8 && line.substr(line.size() - 8) == " 13 10 0") puts.push_back(line);
        }
        return puts;
    }

    // The token drawn on every square in turn, and on the last once more.
    std::vector<std::string> Shown(int player, int token, std::vector<int> paths) const {
        std::vector<std::string> lines;
        for (int path : paths) lines.push_back(TokenAt(player, token, path));
        lines.push_back(lines.back());
        return lines;
    }

    static std::string DesignBar(int x1, int y1, int x2, int y2, int colour) {
        return Bar(ScaleX(static_cast<int16>(x1)), ScaleY(static_cast<int16>(y1)),
                   ScaleX(static_cast<int16>(x2)), ScaleY(static_cast<int16>(y2)), colour);
    }

    static std::string SentBackName(int player) {
        return Centre(502, 180, 2, Player(player).color, Player(player).displayName);
    }
};

TEST_F(MovementOnScreen, IntoTheSafetyZoneStepByStepWithStepTones) {
    for (int sound : {1, 0}) {
        SCOPED_TRACE(sound);
        SetUp();
        game.soundOn = static_cast<byte>(sound);
        Put(1, 1, 58);
        Move(1, 1, 5);
        EXPECT_EQ(TokenPuts(), Shown(1, 1, {58, 59, 60, 61, 62, 63}));
        EXPECT_EQ(Token(1, 1).boardSquare, 102);
        // A step tone on every square after the first: twice 300 then 250 Hz.
        EXPECT_EQ(Count("tone 300"), sound * 10);
        EXPECT_EQ(Count("tone 250"), sound * 10);
        // 10 ms, six squares of 250 ms, 140 ms of tones on five, 50 ms at the end.
        EXPECT_EQ(elapsed, 10 + 6 * 250 + sound * 5 * 140 + 50);
    }
}

TEST_F(MovementOnScreen, BackFourAcrossTheDiamondSquare) {
    Put(1, 1, 3);
    Move(1, 1, 4, true);
    // Shown on 3, 2, the diamond square, then 60 and 59 (as -1 and -2).
    EXPECT_EQ(TokenPuts(), Shown(1, 1, {3, 2, 0, 60, 59}));
    EXPECT_EQ(Token(1, 1).pathPosition, 59);
    EXPECT_EQ(Token(1, 1).boardSquare, 44);
    EXPECT_EQ(game.cardValue, 5);
    EXPECT_EQ(Count("tone 250"), 4 * 2);
}

// Player 3 crosses board square 60 and passes a green token on 60 and a
// blue one on 1: each is put back on its square with a buzz.
TEST_F(MovementOnScreen, PassingTokensAcrossSquareSixty) {
    Put(3, 1, 44);   // board 59
    Put(2, 1, 60);   // board 60
    Put(4, 1, 31);   // board 1
    Move(3, 1, 3);
    EXPECT_EQ(Token(3, 1).boardSquare, 2);
    EXPECT_TRUE(InOrder({TokenAt(3, 1, 45), TokenAt(3, 1, 45), "tone 50", "tone 50",
                         TokenAt(3, 1, 46), TokenAt(3, 1, 46), "tone 50", "tone 50",
                         TokenAt(3, 1, 47)}));
    EXPECT_EQ(Count("tone 50"), 4);
    EXPECT_FALSE(Has(Centre(502, 205, 2, White, "is being")));
}

// Starting puts the token on its START spot, then on the exit square, where
// the red player's token sends a yellow one back to START.
TEST_F(MovementOnScreen, StartingOntoAnOpponentSendsItBack) {
    for (int sound : {1, 0}) {
        SCOPED_TRACE(sound);
        SetUp();
        game.soundOn = static_cast<byte>(sound);
        Put(1, 2, 32);   // board 17, red's exit square
        Move(3, 4, 1);
        EXPECT_EQ(TokenAt(3, 4, 1), "put 0 264 243 13 10 0");
        EXPECT_TRUE(InOrder({TokenAt(3, 4, 1), TokenAt(3, 4, 2), TokenAt(3, 4, 2)}));
        EXPECT_TRUE(InOrder({
            DesignBar(186, 0, 319, 184, Black), DesignBar(188, 100, 319, 184, LightBlue),
            DesignBar(190, 102, 317, 182, DarkGray), DesignBar(192, 104, 315, 180, Black),
            SentBackName(1),
            "put 0 " + std::to_string(ScaleX(285)) + " " + std::to_string(ScaleY(115)) + " 13 10 0",
            Centre(502, 205, 2, White, "is being"),
            Centre(502, 230, 2, White, "sent back to"),
            Centre(502, 260, 2, Yellow, "START"),
            TokenAt(1, 2, 1),
        }));
        EXPECT_EQ(Token(3, 4).boardSquare, 17);
        EXPECT_EQ(Token(3, 4).pathPosition, 2);
        EXPECT_EQ(Token(1, 2).inStart, 1);
        EXPECT_EQ(Token(1, 2).boardSquare, 500);
        // The sent-back figure twice, and its 1500 ms, only with the sound on.
        EXPECT_EQ(Count("tone 150"), sound * 2);
        // START: 10 + 250 + 10; the exit square: step tones, 250, the buzz of
        // passing the token there; the bump; 50.
        EXPECT_EQ(elapsed, 10 + 250 + 10 + 250 + sound * (140 + 300 + 2 * 250 + 1500) + 50);
    }
}

// Blue lands on yellow's slide start, board 44, where a green token stands:
// green is bumped, then the slide takes blue to 47 and sends back every token
// on the slide, its own included, each with one tone group.
TEST_F(MovementOnScreen, ASlideSweepsEveryColourOffItsSquares) {
    Put(4, 1, 9);    // board 39
    Put(2, 1, 44);   // board 44, the slide's start
    Put(1, 3, 60);   // board 45
    Put(4, 2, 16);   // board 46, blue's own token
    Put(3, 1, 32);   // board 47, the slide's end
    Move(4, 1, 5);

    EXPECT_EQ(Token(4, 1).pathPosition, 17);
    EXPECT_EQ(Token(4, 1).boardSquare, 47);
    EXPECT_EQ(game.cardValue, 3);
    EXPECT_EQ(game.slideHappened, 1);
    for (auto [p, t] : {std::pair{2, 1}, {1, 3}, {4, 2}, {3, 1}}) {
        EXPECT_EQ(Token(p, t).boardSquare, 500) << p << " " << t;
    }
    EXPECT_TRUE(InOrder({SentBackName(2), Centre(502, 25, 3, Blue, "DI"),
                         Centre(502, 112, 3, Blue, "is Sliding . . . "), SentBackName(1),
                         SentBackName(4), SentBackName(3)}));
    EXPECT_EQ(Count(Centre(502, 112, 3, DarkGray, "is Sliding . . . ")), 3);
    EXPECT_EQ(Count(Centre(502, 112, 3, Yellow, "is Sliding . . . ")), 3);
    // Two tone groups for the bump, one for each token swept; step tones only
    // on the way to the slide, none while sliding, and the only buzz for the
    // green token, passed on the landing square before it is bumped.
    EXPECT_EQ(Count("tone 150"), 2 + 3);
    EXPECT_EQ(Count("tone 250"), 5 * 2);
    EXPECT_EQ(Count("tone 50"), 2);
}

struct HomeCase {
    const char* what;
    int alreadyHome, musicOn, soundOn;
    std::vector<std::string> lines;
    double duration;
};

TEST_F(MovementOnScreen, HomeByTheExactCount) {
    const std::string name = Centre(502, 25, 3, Green, "BOB");
    const std::string hurray = Centre(502, 90, 3, LightMagenta, "CONGRATULATIONS");
    const std::string one = Centre(502, 150, 4, LightGray, "That is ONE");
    const std::string safe = Centre(502, 180, 4, LightGray, "safely Home !!");
    // Four squares: 10 + 4 x 250, step tones on three, 10 ms on HOME itself;
    // then the message's own wait, the waits after it, and 50 ms.
    const double move = 10 + 4 * 250 + 10 + 50;
    const HomeCase cases[] = {
        {"first token, music on", 0, 1, 1, {name, hurray, one, safe}, move + 420 + 1000 + 50},
        {"first token, music off", 0, 0, 1, {name, hurray, one, safe}, move + 420 + 2500},
        {"first token, sound off", 0, 1, 0, {name, hurray, one, safe}, move + 2500 + 50},
        {"third token", 2, 1, 1,
         {name, hurray, Centre(502, 120, 4, LightGray, "That is ONE"),
          Centre(502, 150, 4, White, "MORE"), safe},
         move + 420 + 1000 + 50},
        {"fourth token", 3, 0, 1,
         {name, hurray, Centre(502, 150, 4, White, "That is"),
          Centre(502, 180, 4, White, "ALL of them !!")},
         move + 420 + 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        game.musicOn = static_cast<byte>(c.musicOn);
        game.soundOn = static_cast<byte>(c.soundOn);
        for (int t = 2; t <= 1 + c.alreadyHome; ++t) Put(2, t, 66);
        Put(2, 1, 63);
        Move(2, 1, 3);
        EXPECT_EQ(Token(2, 1).atHome, 1);
        EXPECT_EQ(Token(2, 1).boardSquare, 205);
        EXPECT_TRUE(InOrder(c.lines));
        EXPECT_EQ(elapsed, c.duration);
    }
}

TEST_F(MovementOnScreen, TheFourthTokenHomePlaysTheVictoryTune) {
    for (int t = 2; t <= 4; ++t) Put(2, t, 66);
    Put(2, 1, 65);
    Move(2, 1, 1);
    EXPECT_EQ(game.noteBaseDuration, 500);
    const auto all = std::find(shown.begin(), shown.end(), Centre(502, 180, 4, White, "ALL of them !!"));
    ASSERT_NE(all, shown.end());
    const auto tonesAfter = std::count_if(
        all, shown.end(), [](const std::string& line) { return line.rfind("tone ", 0) == 0; });
    EXPECT_GT(tonesAfter, 20);
}

}  // namespace
