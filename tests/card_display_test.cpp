// The card window and the reshuffle notice on page 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "platform/keyboard.h"
#include "presentation/board.h"
#include "presentation/card_display.h"
#include "rules/game_state.h"

namespace {

using platform::headless::Session;

// The game screen as the turn loop leaves it before a draw: board on page 0,
// its snapshot in boardPicture, the 8 x 8 font and centred text selected.
void SetUpGameScreen() {
    game = GameState{};
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    InitGraph(game.graphDriver, game.graphMode, "");
    ASSERT_EQ(game.graphDriver, EGA);
    SetActivePage(0);
    SetVisualPage(0);
    PutImage(0, 0, StoredBoardPicture(), CopyPut);
    game.boardPicture = SavedImage(StoredBoardPicture());
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(CenterText, CenterText);
}

std::vector<std::string> EventsSince(const Session& session, std::size_t from) {
    const std::vector<std::string> all = session.Events();
    std::vector<std::string> events;
    for (std::size_t i = from; i < all.size(); ++i)
        // An empty card line draws nothing, whether or not it is traced.
        if (!(all[i].starts_with("text ") && all[i].ends_with(" \"\""))) events.push_back(all[i]);
    return events;
}

TEST(CardDisplay, ShowsTheUsedLinesOfACardAtTheirOwnRows) {
    Session session{"x"};
    SetUpGameScreen();
    game.cardLines[2] = "THREE";
    game.cardLines[5] = "Must move one man";
    game.cardLines[6] = "forward 3 squares.";
    // DrawCard's part: page 1 active with the board on it.
    SetActivePage(1);
    RestoreBoardSnapshot();
    const int gameScreen = session.PixelOnPage(0, 95, 45);
    const std::size_t from = session.Events().size();

    ShowDrawnCard();

    const std::vector<std::string> events = EventsSince(session, from);
    const std::vector<std::string> expected{
        "bar 1 90 40 550 310 7",
        "bar 1 110 60 530 290 1",
        "text 1 320 70 0 1 1 1 14 \"THE CARD YOU HAVE DRAWN IS:\"",
        "text 1 320 120 0 1 1 1 15 \"THREE\"",
        "text 1 320 165 0 1 1 1 15 \"Must move one man\"",
        "text 1 320 180 0 1 1 1 15 \"forward 3 squares.\"",
        "text 1 390 265 0 1 1 1 15 \"<Press Any Key>\"",
        "visual 1",
    };
    ASSERT_EQ(events.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.end() - 1), expected);
    EXPECT_TRUE(events.back().starts_with("key ")) << events.back();
    EXPECT_EQ(game.lastKey, 'x');
    EXPECT_FALSE(KeyPressed());   // the closing key is consumed

    // Page 1 shows the window over the board; page 0 still holds the game.
    EXPECT_EQ(session.PixelOnPage(1, 95, 45), LightGray);
    EXPECT_EQ(session.PixelOnPage(1, 115, 285), Blue);
    EXPECT_EQ(session.PixelOnPage(1, 1, 1), Brown);
    EXPECT_EQ(session.PixelOnPage(0, 95, 45), gameScreen);
    EXPECT_EQ(session.VisibleScreen()[45 * 640 + 95], LightGray);
}

TEST(CardDisplay, ReshuffleNoticeHoldsPageOneForThreeSeconds) {
    Session session{""};
    SetUpGameScreen();
    game.cardPanelValid = 1;
    const int gameScreen = session.PixelOnPage(0, 112, 62);
    const std::size_t from = session.Events().size();
    const double start = session.Now();

    ShowReshuffleNotice();

    EXPECT_EQ(EventsSince(session, from), (std::vector<std::string>{
                                              "active 1",
                                              "put 1 0 0 369 286 0",
                                              "bar 1 90 40 550 310 12",
                                              "bar 1 110 60 530 290 6",
                                              "text 1 320 170 0 1 1 1 14 \"ReShuffling the Deck.\"",
                                              "text 1 390 265 0 1 1 1 15 \"<Standby Please>\"",
                                              "visual 1",
                                          }));
    EXPECT_DOUBLE_EQ(session.Now() - start, 3000.0);
    EXPECT_EQ(game.cardPanelValid, 0);

    struct Probe {
        int x, y, colour;
    };
    for (const Probe p : {Probe{92, 42, LightRed}, Probe{549, 309, LightRed},
                          Probe{112, 62, Brown}, Probe{528, 288, Brown}}) {
        EXPECT_EQ(session.PixelOnPage(1, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    // The board around the window is the snapshot; the game screen is untouched.
    EXPECT_EQ(session.PixelOnPage(1, 89, 100), session.PixelOnPage(0, 89, 100));
    EXPECT_EQ(session.PixelOnPage(1, 1, 1), Brown);
    EXPECT_EQ(session.PixelOnPage(0, 112, 62), gameScreen);
    EXPECT_EQ(session.VisibleScreen()[62 * 640 + 112], Brown);
}

}  // namespace
