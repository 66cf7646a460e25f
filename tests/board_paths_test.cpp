// The two numberings of the board and the slides.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "rules/board_paths.h"
#include "rules/game_state.h"

namespace {

// Runs the conversion on the player's token 1 and returns what it left in pathPosition. The
// default 99 is no path position, so a conversion that wrote nothing cannot pass for a right
// answer. The global game record is changed on the way.
int PathFromSquare(int player, int boardSquare, int previousPath = 99) {
    game.currentPlayer = static_cast<int16>(player);
    game.currentToken = 1;
    Token(player, 1).boardSquare = static_cast<int16>(boardSquare);
    Token(player, 1).pathPosition = static_cast<int16>(previousPath);
    PathPositionFromSquare();
    return Token(player, 1).pathPosition;
}

struct SquareCase {
    int player, boardSquare, pathPosition;
};

// The numbering examples for every player: exit square 2, diamond 0, entrance 60.
constexpr SquareCase NumberingExamples[] = {
    {1, 1, 16},  {1, 45, 60}, {1, 46, 0},  {1, 47, 2},  {1, 60, 15},
    {2, 1, 0},   {2, 2, 2},   {2, 37, 37}, {2, 60, 60},
    {3, 15, 60}, {3, 16, 0},  {3, 17, 2},  {3, 60, 45}, {3, 1, 46},
    {4, 30, 60}, {4, 31, 0},  {4, 32, 2},  {4, 60, 30}, {4, 1, 31},
};

// One table checks both directions. Player 1 enters the track on square 47 as path 2, so square 60
// is path 15, and the count runs on across the end of the ring: square 1 is path 16.
TEST(BoardPaths, TrackSquaresGiveTheExamplePathPositions) {
    for (const auto& c : NumberingExamples) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " square " << c.boardSquare);
        EXPECT_EQ(PathFromSquare(c.player, c.boardSquare), c.pathPosition);
        EXPECT_EQ(BoardSquareOfPath(c.player, c.pathPosition), c.boardSquare);
    }
}

// 500 is START, 100 * p to 100 * p + 4 are player p's safety zone and 100 * p + 5 is HOME. The
// numbers are tried for every player, whether they are his own or not, and the 42 put in
// beforehand has to come back.
TEST(BoardPaths, SquaresOffTheTrackLeaveThePathPositionAlone) {
    for (int player = 1; player <= 4; ++player) {
        for (int square : {500, 100, 104, 105, 200, 205, 300, 303, 305, 400, 405}) {
            EXPECT_EQ(PathFromSquare(player, square, 42), 42) << player << " " << square;
        }
    }
}

TEST(BoardPaths, SpecialPathPositionsOfEveryPlayer) {
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        const PlayerConstants& c = ConstantsOf(p);
        // START is 500 for all four players, so this square alone does not tell whose START it is.
        EXPECT_EQ(BoardSquareOfPath(p, 1), 500);
        EXPECT_EQ(BoardSquareOfPath(p, 2), c.exitSquare);
        EXPECT_EQ(BoardSquareOfPath(p, 0), c.diamondSquare);
        EXPECT_EQ(BoardSquareOfPath(p, 60), c.entranceSquare);
        // Moves back past the diamond give negative paths. 0 is the diamond itself, so -1, -2 and
        // -3 stand for 60, 59 and 58.
        EXPECT_EQ(BoardSquareOfPath(p, -1), c.entranceSquare);
        EXPECT_EQ(BoardSquareOfPath(p, -2), BoardSquareOfPath(p, 59));
        EXPECT_EQ(BoardSquareOfPath(p, -3), BoardSquareOfPath(p, 58));
        // The hundreds keep the players' zones apart: player 3's path 63 is square 302.
        for (int k = 0; k <= 4; ++k) EXPECT_EQ(BoardSquareOfPath(p, 61 + k), 100 * p + k);
        EXPECT_EQ(BoardSquareOfPath(p, 66), 100 * p + 5);
    }
    EXPECT_EQ(ConstantsOf(1).colour, 14);
    EXPECT_EQ(ConstantsOf(2).colour, 2);
    EXPECT_EQ(ConstantsOf(3).colour, 4);
    EXPECT_EQ(ConstantsOf(4).colour, 1);
}

// Every track square is on the screen's ring slot (square + 17) mod 60, the
// slot that the square locator computes from the path position.
TEST(BoardPaths, BoardSquaresLieOnTheLocatorsRingSlots) {
    for (int q = 1; q <= 4; ++q) {
        for (int path = 0; path <= 60; ++path) {
            if (path == 1) continue;
            // Path 1 is START, so the ring slot it would take, 1 + 2 = 3, belongs to path 0, the
            // diamond. Each further player is turned by a quarter of the ring: player 2's diamond
            // has slot 3 + 15 = 18, and its square 1 gives 1 + 17 = 18.
            const int slot = (path == 0 ? 3 : path + 2) + 15 * (q - 1);
            EXPECT_EQ((BoardSquareOfPath(q, path) + 17) % 60, slot % 60) << q << " " << path;
        }
    }
}

TEST(BoardPaths, SlidesStartWhereTheTableSays) {
    struct SlideCase {
        int start, end, steps, owner;
    };
    // steps counts the moves from start to end, across the end of the ring if need be: 59, 60, 1,
    // 2 is 3 steps.
    constexpr SlideCase Expected[] = {{7, 11, 4, 2},  {14, 17, 3, 3}, {22, 26, 4, 3},
                                      {29, 32, 3, 4}, {37, 41, 4, 4}, {44, 47, 3, 1},
                                      {52, 56, 4, 1}, {59, 2, 3, 2}};
    int found = 0;
    // The range reaches below 1 and beyond 500, so that negative numbers, zone squares and START
    // are shown to start no slide.
    for (int square = -5; square <= 600; ++square) {
        const Slide* slide = SlideStartingAt(square);
        if (slide == nullptr) continue;
        ++found;
        const auto* c = std::find_if(std::begin(Expected), std::end(Expected),
                                     [&](const SlideCase& e) { return e.start == square; });
        // An unknown start has to end the test here, because c would then point past the table and
        // is read just below.
        ASSERT_NE(c, std::end(Expected)) << square;
        EXPECT_EQ(slide->end, c->end);
        EXPECT_EQ(slide->steps, c->steps);
        EXPECT_EQ(slide->owner, c->owner);
    }
    // Each square is visited once and the starts in the table differ, so eight hits mean that
    // every slide of the table was found.
    EXPECT_EQ(found, 8);
}

// Seen from any player the slides look the same: the others' start on path
// 14, 22, 29, 37, 44 and 52, the own ones on 59 and 7; the 3-step ones end on
// the owner's exit square.
TEST(BoardPaths, EveryPlayerSeesTheSameSlidesInPathPositions) {
    for (int p = 1; p <= 4; ++p) {
        std::set<int> others, own;
        for (int path = 2; path <= 60; ++path) {
            const Slide* slide = SlideStartingAt(BoardSquareOfPath(p, path));
            if (slide == nullptr) continue;
            (slide->owner == p ? own : others).insert(path);
            // The own slide from 59 runs over 60 and 0 to 2. The diamond takes the place of path 1
            // in the count, so 59 + 3 = 62 less 60 gives the right 2.
            const int endPath = path + slide->steps;
            EXPECT_EQ(BoardSquareOfPath(p, endPath > 60 ? endPath - 60 : endPath), slide->end);
            if (slide->steps == 3) {
                EXPECT_EQ(slide->end, ConstantsOf(slide->owner).exitSquare);
            }
        }
        EXPECT_EQ(others, (std::set<int>{14, 22, 29, 37, 44, 52})) << p;
        EXPECT_EQ(own, (std::set<int>{7, 59})) << p;
    }
}

// Random positions of four players' tokens, as a game could leave them: the
// board square kept for each token converts back to its path position, and
// only tokens on the common track can share a board square across players.
TEST(BoardPaths, RandomPositionsRoundTripThroughTheBoardSquare) {
    // The fixed seed gives the same positions on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> anyPath(1, 66);
    for (int round = 0; round < 500; ++round) {
        game.numberOfPlayers = 4;
        for (int p = 1; p <= 4; ++p) {
            std::set<int> taken;
            for (int t = 1; t <= 4; ++t) {
                int path;
                do {
                    path = anyPath(random);
                } while (taken.count(path) && path != 1 && path != 66);
                taken.insert(path);
                TokenRecord& token = Token(p, t);
                token.pathPosition = static_cast<int16>(path);
                token.boardSquare = static_cast<int16>(BoardSquareOfPath(p, path));
                token.inStart = path == 1;
                token.atHome = path == 66;
            }
        }
        for (int p = 1; p <= 4; ++p) {
            for (int t = 1; t <= 4; ++t) {
                const int path = Token(p, t).pathPosition;
                game.currentPlayer = static_cast<int16>(p);
                game.currentToken = static_cast<int16>(t);
                // The conversion works on the current token, which is why player and token are set
                // first. For a token in START, in a zone or in HOME it has to leave the stored
                // path as it is.
                PathPositionFromSquare();
                ASSERT_EQ(Token(p, t).pathPosition, path) << p << " " << t;
                for (int q = 1; q <= 4; ++q) {
                    if (q == p) continue;
                    for (int u = 1; u <= 4; ++u) {
                        if (Token(q, u).boardSquare != Token(p, t).boardSquare) continue;
                        // Zone and HOME squares carry their player's number, so off the track the
                        // one square that two players can share is START, 500 for both.
                        const bool bothInStart = path == 1 && Token(q, u).pathPosition == 1;
                        const int square = Token(p, t).boardSquare;
                        EXPECT_TRUE(bothInStart || (square >= 1 && square <= 60));
                    }
                }
            }
        }
    }
}

}  // namespace
