// The side panel and its token prompts, through a headless session.
#include "dialogs/side_panel.h"


#include "tests/dialog_fixture.h"

namespace {

using SidePanel = DialogTest;

// The body bar shares its left, right and bottom edges with the innermost frame bar but starts 40
// pixels lower, at 46 instead of 6, so clearing the body leaves the strip above it untouched.
TEST_F(SidePanel, FrameAndBodyAreScaledFromDesignUnits) {
    Run("", [] {
        ClearSidePanel();
        ClearPanelBody();
    });
    EXPECT_EQ(shown, (std::vector<std::string>{
                         Bar(372, 0, 638, 308, Black), Bar(376, 0, 638, 285, LightBlue),
                         Bar(380, 3, 634, 282, DarkGray), Bar(384, 6, 630, 279, Black),
                         Bar(384, 46, 630, 279, Black)}));
}

TEST_F(SidePanel, HeaderArticleAndCardName) {
    // The article follows the sound of the spoken number, so 8 and 11 take "an". For 13 the name
    // is left out, although the case supplies one.
    struct Case {
        int value;
        const char* name;
        const char* article;
        bool nameShown;
    };
    for (Case c : {Case{8, "8", "has drawn an", true}, Case{11, "11", "has drawn an", true},
                   Case{3, "3", "has drawn a", true}, Case{12, "12", "has drawn a", true},
                   Case{13, "ZABRO", "has drawn a", false}}) {
        SCOPED_TRACE(c.value);
        Draw(c.value, c.name);
        Run("", DrawPanelHeader);
        // Comparing the complete list of texts also proves the absence of a third line for 13.
        EXPECT_EQ(Kind("text"),
                  (c.nameShown ? std::vector<std::string>{Centre(502, 25, 3, Yellow, "ANN"),
                                                          Centre(502, 55, 2, White, c.article),
                                                          Centre(502, 80, 2, LightRed, c.name)}
                               : std::vector<std::string>{Centre(502, 25, 3, Yellow, "ANN"),
                                                          Centre(502, 55, 2, White, c.article)}));
    }
}

// The echo uses the colours of the player whose token is asked for; stray
// keys (letters, digits out of range, both bytes of a function key) only
// draw the prompt again.
TEST_F(SidePanel, TokenNumberEchoAndStrayKeys) {
    struct Case {
        void (*prompt)();
        int colour;
        double toneMs;
    };
    // Player 3's colour is Red, which tells the target prompt apart from the current player's
    // Yellow one.
    game.targetPlayer = 3;
    for (Case c : {Case{ReadTokenNumber, Yellow, 50}, Case{ReadTargetTokenNumber, Red, 60}}) {
        // The keys x, 9, 0, 5 and s are all refused, as are the two bytes of F1; only the final 3
        // ends the prompt.
        Run("x{F1}905s3", [&] {
            Triplex(2);   // every caller has set this style
            Centred();
            c.prompt();
        });
        EXPECT_EQ(game.enteredNumber, 3);
        // One prompt is drawn per key read: x, two bytes for F1, then 9, 0, 5, s and 3 make eight.
        EXPECT_EQ(Count(Centre(502, 257, 2, LightGray, "Token -> ___")), 8);
        EXPECT_TRUE(InOrder({Key('3'), Console(70, 19, c.colour, "3  ["), Console(74, 19, White, "OK"),
                             Console(76, 19, c.colour, "]"), "tone 500", "quiet"}));
        // Stray keys stay silent; only the accepted digit sounds.
        EXPECT_EQ(Kind("tone").size(), 1u);
        EXPECT_DOUBLE_EQ(TimeOf("quiet") - TimeOf("tone 500"), c.toneMs);
    }
}

// Tokens at 10 and 13 with a 3: the token at 10 would land on its own token.
class WhichToken : public SidePanel {
protected:
    // With a 3, token 1 would go from 10 to 13, where token 2 stands, while token 2 can reach 16
    // and token 3 can reach 23. Token 4 is not placed here and must not be offered.
    void SetUp() override {
        SidePanel::SetUp();
        Place(1, 1, 10);
        Place(1, 2, 13);
        Place(1, 3, 20);
        Draw(3, "3");
    }
};

TEST_F(WhichToken, OffersOnlyMovableTokensInTheirOwnPlaces) {
    Run("3", AskWhichToken);
    EXPECT_EQ(game.currentToken, 3);
    EXPECT_EQ(game.autoSelected, 0);
    // Places are 30 pixels apart and belong to token numbers, so tokens 2 and 3 keep 482 and 512
    // even though token 1 is not drawn.
    EXPECT_EQ(Kind("put"), (std::vector<std::string>{"put 0 482 209 13 10 0", "put 0 512 209 13 10 0"}));
    EXPECT_TRUE(InOrder({Left(485, 230, 1, Yellow, "2"), Left(515, 230, 1, Yellow, "3"),
                         Centre(502, 115, 2, White, "Which Token"),
                         Centre(502, 145, 2, White, "do you want"),
                         Centre(502, 175, 2, White, "to move ?"),
                         Centre(502, 257, 2, LightGray, "Token -> ___")}));
}

TEST_F(WhichToken, BlockedTokenIsRefusedAndAskedAgain) {
    for (int sound : {1, 0}) {
        SCOPED_TRACE(sound);
        game.soundOn = static_cast<byte>(sound);
        // The 1 is a valid digit but names the blocked token, so a second key is needed to finish.
        Run("12", AskWhichToken);
        EXPECT_EQ(game.currentToken, 2);
        // The digit is echoed with OK before the move is checked, and NO then overwrites OK at
        // column 74. The seven blanks wipe columns 70 to 76, the full width of the echo, before
        // the prompt returns in LightGray.
        EXPECT_TRUE(InOrder({Console(70, 19, Yellow, "1  ["), Console(74, 19, White, "OK"),
                             Centre(502, 257, 2, White, "Token -> ___"),
                             Console(74, 19, LightGreen, "NO"),
                             Console(70, 19, LightGreen, "       "),
                             Centre(502, 257, 2, LightGray, "Token -> ___"), Key('2'),
                             Console(70, 19, Yellow, "2  [")}));
        // The refusal holds the game 1.2 seconds with or without sound.
        EXPECT_DOUBLE_EQ(TimeOf(Console(70, 19, LightGreen, "       ")) -
                             TimeOf(Console(74, 19, LightGreen, "NO")),
                         1200);
        EXPECT_EQ(Has("tone 200"), sound == 1);
        EXPECT_EQ(Has("tone 500"), sound == 1);
    }
}

TEST_F(WhichToken, SingleCandidateIsTakenWithoutAKey) {
    Place(1, 3, 1);   // back in START: only the token at 13 can move
    // A different token is preset, so the 2 expected below must have been written by the call.
    game.currentToken = 4;
    Run("", AskWhichToken);   // an empty script: any key read would stop the run
    EXPECT_EQ(game.currentToken, 2);
    EXPECT_EQ(game.autoSelected, 1);
    // The count is back at zero after an automatic choice, although one candidate was found.
    EXPECT_EQ(game.selectableCount, 0);
    EXPECT_TRUE(Kind("put").empty());
    EXPECT_FALSE(Has(Centre(502, 115, 2, White, "Which Token")));
}

TEST_F(WhichToken, NothingDrawnWhenNoTokenCanMove) {
    for (int card : {3, 4}) {
        SCOPED_TRACE(card);
        // A new game for each card discards the fixture's placements and keeps the first card's
        // result out of the second check.
        NewGame(2);
        Draw(card, "");
        // With nothing to choose, this earlier choice must survive the call.
        game.currentToken = 2;
        Run("", AskWhichToken);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(game.currentToken, 2);
        // The 4 moves backwards and reports through its own flag.
        EXPECT_EQ(card == 4 ? game.noTokenCanMoveBack : game.noTokenCanMove, 1);
    }
}

TEST_F(SidePanel, AutoSelectNoticeNamesTheWayOfChoosing) {
    struct Case {
        int value;
        int exchangeChosen;
        const char* label;
    };
    // An 11 counts as a move until the exchange is chosen, which changes the label; a 13 gives
    // "Auto-Select" even without that flag.
    for (Case c : {Case{3, 0, "Auto-Move"}, Case{1, 0, "Auto-Move"}, Case{11, 0, "Auto-Move"},
                   Case{11, 1, "Auto-Select"}, Case{13, 0, "Auto-Select"}}) {
        SCOPED_TRACE(c.value);
        Draw(c.value, "");
        game.exchangeChosen = static_cast<byte>(c.exchangeChosen);
        // Player 2 makes the expected digit Green, showing that its colour follows the current
        // player.
        game.currentPlayer = 2;
        game.currentToken = 4;
        Run("", [] {
            Triplex(2);
            ShowAutoSelectNotice();
        });
        EXPECT_EQ(game.tokenDigit.view(), "4");
        // The bar must come first, since drawn later it would cover the label and the token line.
        EXPECT_EQ(shown, (std::vector<std::string>{
                             Bar(400, 200, 600, 265, Black),
                             Centre(502, 115, 2, White, "OK . . . There"),
                             Centre(502, 145, 2, White, "is only one"),
                             Centre(502, 175, 2, White, "token available !"),
                             Centre(502, 225, 2, LightGreen, c.label),
                             Centre(480, 255, 2, White, "Token #"),
                             Centre(550, 255, 2, Green, "4")}));
    }
}

TEST_F(SidePanel, SecondAutoSelectNoticeNamesTheSecondSplitToken) {
    Draw(7, "7");
    // The two split tokens differ, so showing currentToken by mistake would give 1 instead of 3.
    game.currentToken = 1;
    game.splitSecondToken = 3;
    Run("", [] {
        Triplex(2);
        ShowSecondAutoSelectNotice();
    });
    EXPECT_TRUE(Has(Centre(502, 225, 2, LightGreen, "Auto-Select")));
    EXPECT_TRUE(Has(Centre(550, 255, 2, Yellow, "3")));
    EXPECT_EQ(game.tokenDigit.view(), "3");
}

TEST_F(SidePanel, DrawAgainPanelWaitsForOneKey) {
    Run("q", WaitDrawAgain);
    EXPECT_EQ(game.lastKey, 'q');
    // The key read comes last, so the whole panel is visible before the game waits. The frame has
    // the same coordinates as ClearSidePanel's, in other colours.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         Bar(372, 0, 638, 308, Black), Bar(376, 0, 638, 285, Red),
                         Bar(380, 3, 634, 282, Brown), Bar(384, 6, 630, 279, Black),
                         Centre(502, 35, 3, Yellow, "ANN"),
                         Centre(502, 130, 3, White, "Press Any Key"),
                         Centre(502, 160, 3, White, "to draw"),
                         Centre(502, 190, 3, White, "again"), Key('q')}));
}

}  // namespace
