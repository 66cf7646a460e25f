// Faults that the soak run and the fuzzer found, each replayed in the small
// situation that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "rules/board_paths.h"
#include "rules/card_eleven.h"
#include "rules/card_seven.h"
#include "rules/zabro_card.h"
#include "rules/game_state.h"

namespace {

void Place(int player, int token, int path) {
    TokenRecord& record = Token(player, token);
    record.pathPosition = static_cast<int16>(path);
    record.boardSquare = static_cast<int16>(BoardSquareOfPath(player, path));
    record.inStart = path == PathStart;
    record.atHome = path == PathHome;
}

void NewGame(int players = 2) {
    game = GameState{};
    game.numberOfPlayers = static_cast<int16>(players);
    game.soundOn = 1;
    game.moveAccepted = 1;
    game.currentPlayer = 1;
    constexpr const char* Names[] = {"", "ANN", "BOB", "CY", "DI"};
    for (int p = 1; p <= players; ++p) {
        Player(p).name = Player(p).displayName = Names[p];
        Player(p).color = static_cast<int16>(ConstantsOf(p).colour);
        for (int t = 1; t <= 4; ++t) {
            Token(p, t).label = std::string(1, static_cast<char>('0' + t));
            Player(p).tokenImages[t] = {12, 0, 9, 0};
            Place(p, t, PathStart);
        }
    }
}

void StartGraphics() {
    int driver = Detect, mode = 0;
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    InitGraph(driver, mode, "");
}

// A split whose first part lands on another colour's slide start: that token
// slides on to the slide's end, so a second part ending there would stack two
// tokens of one colour on one square. The split is refused like any other
// pair of parts that end on one square; "Y" only dismisses the refusal.
TEST(SoakFindings, ASplitSevenCannotEndWhereTheFirstPartSlidesTo) {
    NewGame();
    Place(1, 1, PathHome);
    Place(1, 4, PathHome);
    Place(1, 2, 41);   // 3 spaces: 44, a slide start; the slide ends on 47
    Place(1, 3, 43);   // 4 spaces: 47
    game.cardValue = 7;
    game.cardName = "7";
    platform::headless::Session session("S32Y");
    session.Run([] {
        StartGraphics();
        HandleCardSeven();
    });
    const auto events = session.Events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const std::string& e) { return e.find("\"I Can NOT\"") != std::string::npos; }));
    EXPECT_EQ(Token(1, 2).pathPosition, 41);
    EXPECT_EQ(Token(1, 3).pathPosition, 43);
    EXPECT_NE(Token(1, 2).boardSquare, Token(1, 3).boardSquare);
    game = GameState{};
}

// Players 1 to 3 are all called BO; player 3 draws, 1 and 2 are offered.
// The name BO must reach an offered twin, not player 3 (or a twin with every
// token in START), or the question could never be answered.
struct TwinCase {
    const char* card;
    int cardValue;
    void (*handler)();
    const char* keys;   // up to the name; then the opponent's token is asked
};
const TwinCase TwinCases[] = {
    {"ZABRO", 13, HandleZabroCard, "2" "BO\r"},
    {"11", 11, HandleCardEleven, "E" "BO\r"},
};

TEST(SoakFindings, ATypedTwinNameReachesAnOfferedOpponent) {
    for (const TwinCase& c : TwinCases) {
        NewGame(4);
        for (int p = 1; p <= 3; ++p) Player(p).name = Player(p).displayName = "BO";
        Player(4).name = Player(4).displayName = "A";
        game.currentPlayer = 3;
        Place(3, 1, 20);   // the 11's own token; the ZABRO card takes one from START
        Place(1, 1, 30);
        Place(2, 2, 40);
        game.cardValue = static_cast<int16>(c.cardValue);
        game.cardName = c.card;
        std::string keys;
        for (const char* k = c.keys; *k; ++k) keys += *k == '\r' ? std::string("{Enter}") : std::string(1, *k);
        platform::headless::Session session(keys);
        session.Run(c.handler);
        EXPECT_EQ(game.targetPlayer, 2) << c.card;
    }
    game = GameState{};
}

}  // namespace
