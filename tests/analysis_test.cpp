// Which tokens the analyses leave open for a card's move.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "rules/analysis.h"
#include "rules/board_paths.h"
#include "rules/game_state.h"

namespace {

// Puts player's tokens on these path positions (1 START, 66 HOME) with
// consistent board squares and flags, and clears every mark and flag.
void Place(int player, std::array<int, 4> paths) {
    for (int t = 1; t <= 4; ++t) {
        TokenRecord& token = Token(player, t);
        token = TokenRecord{};
        token.pathPosition = static_cast<int16>(paths[t - 1]);
        // The two numberings have to agree for one spot: player 4's path 16, for instance, is
        // stored with board square 46.
        token.boardSquare = static_cast<int16>(BoardSquareOfPath(player, paths[t - 1]));
        token.inStart = paths[t - 1] == 1;
        token.atHome = paths[t - 1] == 66;
    }
}

// Replaces the whole game record, so it has to run before the Place calls that set up a case. All
// four players are put in START, even those beyond numberOfPlayers, so a test has to place just
// the tokens it is about.
void NewTurn(int players, int current, int card) {
    game = GameState{};
    game.numberOfPlayers = static_cast<int16>(players);
    game.currentPlayer = static_cast<int16>(current);
    game.cardValue = static_cast<int16>(card);
    for (int p = 1; p <= 4; ++p) Place(p, {1, 1, 1, 1});
}

// The marks of a player's tokens as a string, e.g. "1001".
template <typename Field>
std::string Marks(int player, Field field) {
    std::string marks;
    // One digit per token, token 1 leftmost. The sum gives a digit for values 0 to 9 only, which
    // is enough for the marks 0 and 1.
    for (int t = 1; t <= 4; ++t) marks += static_cast<char>('0' + Token(player, t).*field);
    return marks;
}

// blocked and cannotMove are the strings expected from Marks. noTokenCanMove is 1 when no token
// has a forward move, even where the 11 leaves blocked at 0000.
struct ForwardCase {
    const char* what;
    std::array<int, 4> paths;
    int card;
    const char* blocked;
    const char* cannotMove;
    int noTokenCanMove;
};

// A move is refused when it starts in START, passes 66, or ends on an own token outside HOME.
// Paths 10, 13, 1, 66 with a 3: 10 + 3 hits the own 13, 13 + 3 = 16 is free, and the START and
// HOME tokens are stuck, hence 1011. With an 11, 58 + 11 = 69 sets cannotMove but not blocked.
constexpr ForwardCase ForwardCases[] = {
    {"all in START", {1, 1, 1, 1}, 3, "1111", "1111", 1},
    {"own token 3 ahead", {10, 13, 1, 66}, 3, "1011", "1011", 0},
    {"63 lands on HOME", {63, 1, 1, 1}, 3, "0111", "0111", 0},
    {"63 would pass HOME", {63, 1, 1, 1}, 4, "1111", "1111", 1},
    {"HOME is shared", {60, 66, 66, 1}, 6, "0111", "0111", 0},
    {"60 plus 7 passes HOME", {60, 66, 66, 1}, 7, "1111", "1111", 1},
    {"START tokens cannot go forward", {1, 1, 2, 59}, 1, "1100", "1100", 0},
    {"the 11 keeps every token open", {58, 1, 66, 40}, 11, "0000", "1110", 0},
    {"an 11 nobody can move", {58, 1, 66, 66}, 11, "0000", "1111", 1},
};

TEST(AnalyseForwardMove, MarksTokensThatCannotMakeTheCount) {
    for (const auto& c : ForwardCases) {
        SCOPED_TRACE(c.what);
        NewTurn(2, 2, c.card);
        Place(2, c.paths);
        Token(2, 1).blocked = 1;   // stale marks are cleared first
        Place(1, {c.paths[0] + 1, 1, 1, 1});   // other players never block
        AnalyseForwardMove();
        EXPECT_EQ(Marks(2, &TokenRecord::blocked), c.blocked);
        EXPECT_EQ(Marks(2, &TokenRecord::cannotMove), c.cannotMove);
        EXPECT_EQ(game.noTokenCanMove, c.noTokenCanMove);
        // The analysis may work with the count but has to leave the card itself unchanged.
        EXPECT_EQ(game.cardValue, c.card);
    }
}

struct BackwardCase {
    const char* what;
    std::array<int, 4> paths;
    int card;
    const char* blocked;
    int noTokenCanMoveBack;
};

// Going back from 2 the track runs 0, 60, 59, 58, because path 1 is START and not a square on the
// way. So 4 back from 2 ends on 58, and 4 back from 5 ends on 0, the diamond, which is refused. A
// card value of 10 is tested as one step back, such as 3 to 2.
constexpr BackwardCase BackwardCases[] = {
    {"4 from 2 onto an own 58", {2, 58, 1, 1}, 4, "1011", 0},
    {"4 from 3 onto an own 59", {3, 59, 1, 66}, 4, "1011", 0},
    {"4 from 4 onto an own 60", {4, 60, 66, 66}, 4, "1011", 0},
    {"4 from 2, 3, 4 with free squares", {2, 3, 4, 57}, 4, "0000", 0},
    {"4 from 5 ends on the diamond", {5, 1, 1, 1}, 4, "1111", 1},
    {"4 from 10 onto an own 6", {10, 6, 1, 1}, 4, "1011", 0},
    {"4 from 61 onto an own 57", {61, 57, 1, 1}, 4, "1011", 0},
    {"4 from 65 leaves the safety zone", {65, 1, 1, 66}, 4, "0111", 0},
    {"the 10's back 1 from 2 is refused", {2, 1, 66, 1}, 10, "1111", 1},
    {"back 1 from 61 onto an own 60", {61, 60, 1, 1}, 10, "1011", 0},
    {"back 1 from 3 onto an own 2", {3, 2, 1, 1}, 10, "1111", 1},
    {"back 1 as a plain 1", {30, 1, 1, 1}, 1, "0111", 0},
};

TEST(AnalyseBackwardMove, MarksTokensThatCannotGoBack) {
    for (const auto& c : BackwardCases) {
        SCOPED_TRACE(c.what);
        NewTurn(3, 3, c.card);
        Place(3, c.paths);
        AnalyseBackwardMove();
        EXPECT_EQ(Marks(3, &TokenRecord::blocked), c.blocked);
        EXPECT_EQ(game.noTokenCanMoveBack, c.noTokenCanMoveBack);
        EXPECT_EQ(game.cardValue, c.card);
    }
}

// cardValue holds the size of the part being tried. With 3, 64 would reach 67 and pass HOME, 10
// hits the own 13, 13 reaches the free 16 and the START token is stuck: 1101. With 2, 64 lands
// exactly on 66 and is open.
TEST(AnalyseSplit, FirstPartObeysBoundsAndOwnTokens) {
    NewTurn(2, 1, 3);
    Place(1, {64, 10, 13, 1});
    AnalyseSplitFirstPart();
    EXPECT_EQ(Marks(1, &TokenRecord::splitBlocked), "1101");
    EXPECT_EQ(game.noSplitPartMove, 0);

    NewTurn(2, 1, 2);
    Place(1, {64, 1, 1, 1});
    AnalyseSplitFirstPart();
    EXPECT_EQ(Marks(1, &TokenRecord::splitBlocked), "0111");

    NewTurn(2, 1, 6);
    Place(1, {62, 1, 66, 1});
    AnalyseSplitFirstPart();
    EXPECT_EQ(Marks(1, &TokenRecord::splitBlocked), "1111");
    EXPECT_EQ(game.noSplitPartMove, 1);
}

TEST(AnalyseSplit, SecondPartIgnoresTheFirstPartsToken) {
    // Token 2 takes the first part; token 1 may land where token 2 stands now,
    // token 3 is still stopped by token 4, and token 2 itself is bound-checked.
    NewTurn(2, 1, 4);
    Place(1, {20, 24, 30, 34});
    game.currentToken = 2;
    AnalyseSplitSecondPart();
    EXPECT_EQ(Marks(1, &TokenRecord::splitBlocked), "0010");

    // Having taken the first part gives no exemption from the HOME bound: 63 + 5 = 68 is past 66,
    // while token 1 goes from 20 to 25.
    NewTurn(2, 1, 5);
    Place(1, {20, 63, 1, 1});
    game.currentToken = 2;
    AnalyseSplitSecondPart();
    EXPECT_EQ(Marks(1, &TokenRecord::splitBlocked), "0111");
}

// Both ends of the common track take part: player 2's 60 and 2 stay open, while 61, 65, START and
// HOME are marked.
TEST(AnalyseExchange, OnlyTokensOnTheCommonTrackTakePart) {
    NewTurn(3, 1, 11);
    Place(1, {1, 61, 30, 66});
    Place(2, {60, 2, 65, 1});
    Place(3, {40, 66, 1, 59});
    Place(4, {20, 20, 20, 20});   // not in the game
    // 7 is neither of the two marks, so it survives only if the analysis stops at numberOfPlayers,
    // here 3.
    for (int t = 1; t <= 4; ++t) Token(4, t).blocked = 7;
    // With every mark set beforehand, the 0 expected for the token on 30 shows that the analysis
    // clears marks as well as setting them.
    for (int t = 1; t <= 4; ++t) Token(1, t).blocked = 1;
    AnalyseExchange();
    EXPECT_EQ(Marks(1, &TokenRecord::blocked), "1101");
    EXPECT_EQ(Marks(2, &TokenRecord::blocked), "0011");
    EXPECT_EQ(Marks(3, &TokenRecord::blocked), "0110");
    EXPECT_EQ(Token(4, 1).blocked, 7);
}

TEST(AnalyseBump, MarksOpponentsOffTheTrackAndTheOwnDiamondSquare) {
    NewTurn(4, 1, 13);
    Place(1, {1, 1, 1, 1});
    Place(2, {45, 61, 1, 66});   // player 2's 45 is board square 45
    Place(3, {20, 1, 1, 1});
    Place(4, {16, 1, 1, 1});     // player 4's 16 is board square 46, player 1's diamond
    // targetPlayer and enteredNumber together name the chosen token, here player 4's token 1.
    game.targetPlayer = 4;
    game.enteredNumber = 1;
    AnalyseBump();
    EXPECT_EQ(Marks(2, &TokenRecord::blocked), "0111");
    EXPECT_EQ(Marks(3, &TokenRecord::blocked), "0111");
    EXPECT_EQ(Marks(4, &TokenRecord::blocked), "1111");
    // Players 2 and 3 still have a token on the track, so one refused choice does not mean that
    // the card has no target.
    EXPECT_EQ(game.noBumpTarget, 0);

    // The same square is fine while another token is the one chosen.
    game.targetPlayer = 3;
    AnalyseBump();
    EXPECT_EQ(Marks(4, &TokenRecord::blocked), "0111");
}

TEST(AnalyseBump, NoOpponentOnTheTrackMeansNoTarget) {
    NewTurn(2, 2, 13);
    Place(1, {1, 61, 66, 1});
    Place(2, {30, 1, 1, 1});
    game.targetPlayer = 0;
    game.enteredNumber = 0;
    AnalyseBump();
    EXPECT_EQ(Marks(1, &TokenRecord::blocked), "1111");
    // The current player's own token on 30 is on the track but is no target, so it stays unmarked
    // and noBumpTarget is still 1.
    EXPECT_EQ(Marks(2, &TokenRecord::blocked), "0000");
    EXPECT_EQ(game.noBumpTarget, 1);
}

}  // namespace
