// Token movement: the squares a move passes, bumps, slides and HOME.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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
