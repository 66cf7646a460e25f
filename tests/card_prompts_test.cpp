// The choice prompts of the 1, 2, 7 and 11, through a headless session.
#include "dialogs/card_prompts.h"

#include "dialogs/side_panel.h"
#include "rules/analysis.h"
#include "tests/dialog_fixture.h"

namespace {

using CardPrompts = DialogTest;

// Builds the eight text records of the two-option panel in drawing order: the S row in three
// pieces at y 115, "- or -", the forward row in three pieces at y 175, then the distance. The x
// positions after the S come from the caller because "tart" and "plit" differ in width. The green
// S must stay first, since the test counts the drawings of the panel by the front element.
std::vector<std::string> OptionLines(const char* restS, int restSX, const char* tailS, int tailSX,
                                     int keyFX, int restFX, const char* distance) {
    return {DialogTest::Left(435, 115, 2, LightGreen, "S"),
            DialogTest::Left(restSX, 115, 2, LightGray, restS),
            DialogTest::Left(tailSX, 115, 2, White, tailS),
            DialogTest::Centre(502, 145, 2, LightGray, "- or -"),
            DialogTest::Left(435, 175, 2, White, "Move "),
            DialogTest::Left(keyFX, 175, 2, LightGreen, "F"),
            DialogTest::Left(restFX, 175, 2, LightGray, "orward"),
            DialogTest::Centre(502, 205, 2, White, distance)};
}

// Both options open: the lines are drawn, a stray key draws them again, a
// lower-case letter chooses with the 400 Hz acknowledgement.
TEST_F(CardPrompts, TwoOptionLinesAndLowerCaseChoice) {
    struct Case {
        int value;
        std::string keys;
        void (*prompt)();
        std::vector<std::string> lines;
        int drawings;   // one per key read
        // Run after the prompt returns, for the game fields that differ from card to card.
        std::function<void()> expect;
    };
    // The drawings count follows the key reads, not the keys pressed. In "x{F2}f" the function key
    // is read as two codes, so x, F2 and f give 1 + 2 + 1 = 4 drawings, while "xf" gives 2.
    const Case cases[] = {
        {1, "xf", [] { AskCardOneMove(); },
         OptionLines("tart", 447, " a man?", 487, 495, 507, "1 space ?"), 2,
         [] {
             EXPECT_EQ(game.currentToken, 1);
             EXPECT_EQ(game.autoSelected, 1);
         }},
        {2, "x{F2}f", [] { AskCardTwoMove(); },
         OptionLines("tart", 447, " a man?", 487, 495, 507, "2 spaces ?"), 4,
         [] {
             EXPECT_EQ(game.forwardChosen, 1);
             EXPECT_EQ(game.startChosen, 0);
             // Going forward keeps the 2 as the distance to move; starting with a 2 turns the
             // value into 1, as the start question test below expects.
             EXPECT_EQ(game.cardValue, 2);
             EXPECT_EQ(game.currentToken, 1);
         }},
        {7, "xs",
         [] {
             AnalyseForwardMove();   // the 7's handler analyses first
             AskCardSevenMove();
         },
         OptionLines("plit", 450, "move ?", 500, 500, 515, "7 spaces ?"), 2,
         [] { EXPECT_EQ(game.splitChosen, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        NewGame(2);
        Place(1, 1, 10);
        // The seven gets a second token on the path, so that there are two tokens to divide it
        // between.
        if (c.value == 7) Place(1, 2, 20);
        Draw(c.value, std::to_string(c.value));
        Run(c.keys, c.prompt);
        EXPECT_TRUE(InOrder(c.lines));
        EXPECT_EQ(Count(c.lines.front()), c.drawings);
        // The whole list of tones is compared, so a stray key that made a sound would fail here as
        // well as a missing acknowledgement.
        EXPECT_EQ(Kind("tone"), std::vector<std::string>{"tone 400"});
        EXPECT_DOUBLE_EQ(TimeOf("quiet") - TimeOf("tone 400"), 40);
        c.expect();
    }
}

// With no start possible (START empty, or an own token on the square in
// front of it) the program "thinks" for 0.8 s in the place of the start line
// and goes on to the forward question without a key.
TEST_F(CardPrompts, CardOneWithoutStartGoesForwardAlone) {
    struct Case {
        const char* what;
        // Indexed by token number 1 to 4; element 0 is only padding. Positions are path positions,
        // with 1 for START and 66 for HOME.
        int positions[5];
    };
    // In both rows tokens 1 and 2 can go one space forward, so the token question still needs an
    // answer. In the second row tokens 3 and 4 wait in START, but token 1 on path 2 stands in
    // their way.
    for (Case c : {Case{"START empty", {0, 10, 20, 66, 66}},
                   Case{"exit square taken", {0, 2, 20, 1, 1}}}) {
        SCOPED_TRACE(c.what);
        NewGame(2);
        for (int t = 1; t <= 4; ++t) Place(1, t, c.positions[t]);
        Draw(1, "1");
        Run("2", AskCardOneMove);
        EXPECT_EQ(game.cannotStart, 1);
        EXPECT_EQ(game.currentToken, 2);
        // The only key read is the token number, which shows that no S or F was waited for.
        EXPECT_EQ(Kind("key"), std::vector<std::string>{Key('2')});
        EXPECT_FALSE(Has(Left(435, 115, 2, LightGreen, "S")));
        // The forward row is drawn first, and the thinking lines then fill the empty start rows at
        // y 115 and 145. The bar clears the panel before the token question is written.
        EXPECT_TRUE(InOrder({Left(495, 175, 2, LightGreen, "F"),
                             Centre(502, 115, 2, LightGreen, "Computer is"),
                             Centre(502, 145, 2, LightGreen, "Thinking !"),
                             Bar(384, 46, 630, 279, Black),
                             Left(435, 80, 2, LightGreen, "OK"),
                             Left(463, 80, 2, White, ". . .  Which"),
                             Centre(502, 115, 2, White, "Token Moves"),
                             Centre(502, 145, 2, White, "Forward"),
                             Centre(502, 175, 2, LightMagenta, "1 Space ?")}));
        EXPECT_DOUBLE_EQ(TimeOf(Left(435, 80, 2, LightGreen, "OK")) -
                             TimeOf(Centre(502, 145, 2, LightGreen, "Thinking !")),
                         800);
        EXPECT_FALSE(Has("tone 400"));
    }
}

// With the other three tokens HOME there is neither a forward move nor a choice of token. The
// empty key script shows that the prompt settles both without input, and the thinking lines appear
// at y 175 and 205, where the forward row would be.
TEST_F(CardPrompts, OnlyTokenInStartStartsAlone) {
    for (int t = 2; t <= 4; ++t) Place(1, t, PathHome);
    Draw(1, "1");
    Run("", AskCardOneMove);
    EXPECT_EQ(game.currentToken, 1);
    EXPECT_EQ(game.autoSelected, 1);
    EXPECT_TRUE(InOrder({Centre(502, 175, 2, LightGreen, "Computer is"),
                         Centre(502, 205, 2, LightGreen, "Thinking !"),
                         Centre(502, 225, 2, LightGreen, "Auto-Move"),
                         Centre(550, 255, 2, Yellow, "1")}));
    EXPECT_DOUBLE_EQ(elapsed, 800);
}

// Tokens 3 and 4 are left in START and nothing can go forward, so the start question comes without
// an S or F. The 1 is answered with "NO" and the question waits on for the 4.
TEST_F(CardPrompts, StartQuestionRefusesTokensOutsideStart) {
    Place(1, 1, PathHome);
    Place(1, 2, PathHome);
    Draw(2, "2");
    Run("14", AskCardTwoMove);
    EXPECT_EQ(game.currentToken, 4);
    EXPECT_EQ(game.startChosen, 1);
    EXPECT_EQ(game.forwardChosen, 0);
    EXPECT_EQ(game.cardValue, 1);
    // Comparing the full list proves that only tokens 3 and 4 are offered. Figures and numbers are
    // spaced 30 pixels per token: the numbers stand at 425 + 30 x token, so 515 for 3 and 545 for
    // 4.
    EXPECT_EQ(Kind("put"), (std::vector<std::string>{"put 0 512 209 13 10 0", "put 0 542 209 13 10 0"}));
    EXPECT_TRUE(InOrder({Left(515, 230, 1, Yellow, "3"), Left(545, 230, 1, Yellow, "4"),
                         Left(435, 80, 2, LightGreen, "OK"),
                         Centre(502, 115, 2, White, "Token Do You"),
                         Centre(502, 145, 2, White, "Want To"),
                         Centre(502, 175, 2, LightMagenta, "Start"),
                         Left(535, 175, 2, White, "?"),
                         Centre(502, 257, 2, LightGray, "Token -> ___"),
                         Console(74, 19, LightGreen, "NO"), Console(70, 19, Yellow, "4  [")}));
}

TEST_F(CardPrompts, CardTwoWithNothingToMoveDrawsOnlyTheFrame) {
    // With a 2, 61 would land on 63 and 63 on 65, both taken by own tokens; 65 + 2 = 67 passes
    // HOME at 66. No token is in START either.
    int positions[] = {0, 61, 63, 65, 66};   // each blocked by its neighbour or by HOME
    for (int t = 1; t <= 4; ++t) Place(1, t, positions[t]);
    Draw(2, "2");
    Run("", AskCardTwoMove);
    // Five drawing records in all and no text among them: the frame alone.
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_TRUE(Kind("text").empty());
    EXPECT_EQ(game.cannotStart, 1);
    EXPECT_EQ(game.cannotMoveForward, 1);
    // The blocked marks must be gone again even when the analysis finds no move, or they would
    // carry over into later checks.
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(Token(1, t).blocked, 0);
}

TEST_F(CardPrompts, CardSevenWithOneOptionChoosesAlone) {
    Place(1, 1, 10);
    Place(1, 2, 62);   // cannot move seven
    Draw(7, "7");

    // Both flags are set by hand. With neither option open the prompt returns without drawing or
    // reading a key.
    game.noSplitAvailable = 1;
    game.noTokenCanMove = 1;
    Run("", AskCardSevenMove);
    EXPECT_TRUE(shown.empty());

    // Now only the whole seven is open. Token 1 goes from 10 to 17, while 62 + 7 = 69 passes HOME,
    // so the analysis leaves one candidate and no key is needed.
    game.noTokenCanMove = 0;
    Run("", [] {
        AnalyseForwardMove();
        AskCardSevenMove();
    });
    EXPECT_EQ(game.splitChosen, 0);
    EXPECT_EQ(game.currentToken, 1);
    EXPECT_TRUE(Has(Centre(502, 115, 2, LightGreen, "Computer is")));
    EXPECT_DOUBLE_EQ(elapsed, 800 + 500);   // the forward 7 waits a further 0.5 s

    // The flags are reversed and no analysis runs first. Token 1 could still move seven on this
    // board, so the result shows that the prompt goes by the flags. The thinking lines now take
    // the place of the forward row at y 175.
    game.noSplitAvailable = 0;
    game.noTokenCanMove = 1;
    Run("", AskCardSevenMove);
    EXPECT_EQ(game.splitChosen, 1);
    EXPECT_TRUE(Has(Centre(502, 175, 2, LightGreen, "Computer is")));
    EXPECT_DOUBLE_EQ(elapsed, 800);
}

// The four situations of the 11, from the exchange check's flag and the
// forward analysis the prompt runs itself.
TEST_F(CardPrompts, CardElevenSituations) {
    struct Case {
        const char* what;
        int positions[5];
        // Copied straight into the game's flag, so the board decides only the forward half of each
        // situation.
        int noExchange;
        std::string keys;
        int exchangeChosen;
        int token;   // 0: none chosen
        std::vector<std::string> lines;
    };
    // Forward moves follow from the positions: 10 and 20 can take eleven, but 56 + 11 = 67 and 60
    // + 11 = 71 pass HOME. Two candidates lead to a token question, as in "forward only"; a single
    // one is moved automatically, as in "both, forward". Key entries among the lines pin down
    // which screen each key answers.
    const Case cases[] = {
        {"neither", {0, 1, 1, 1, 1}, 1, "k", 0, 0,
         {Centre(502, 105, 2, LightCyan, "NO Move"), Left(435, 115, 2, Yellow, "ZABRO"),
          Left(500, 115, 2, White, ", there"), Centre(502, 145, 2, White, "is NO Exchange"),
          Centre(502, 175, 2, White, "nor Move."), Centre(502, 205, 2, White, "Your Turn is"),
          Centre(502, 235, 2, White, "Forfeited."),
          Centre(502, 265, 1, LightGray, "Press Any Key"), Key('k')}},
        {"forward only", {0, 10, 20, 56, 1}, 1, "k2", 0, 2,
         {Centre(502, 115, 2, White, "You have NO"), Centre(502, 145, 2, White, "Exchanges !"),
          Centre(502, 175, 2, White, "But, You can"), Centre(502, 205, 2, White, "Move forward"),
          Centre(502, 235, 2, White, "11 spaces !"),
          Centre(502, 265, 1, LightGray, "Press Any Key"), Key('k'),
          Left(455, 230, 1, Yellow, "1"), Left(485, 230, 1, Yellow, "2"),
          Centre(502, 175, 2, LightMagenta, "11 Spaces ?"), Key('2')}},
        {"exchange only, no", {0, 60, 1, 1, 1}, 0, "xnk", 0, 0,
         {Centre(502, 105, 2, LightCyan, "NO Move"),
          Centre(502, 135, 2, White, "Forward Move !"), Left(435, 185, 2, LightGreen, "E"),
          Left(450, 185, 2, White, "xchange ?"), Centre(502, 210, 2, LightGray, "- or -"),
          Left(435, 235, 2, LightGreen, "N"), Left(450, 235, 2, White, "o Exchange"),
          Centre(502, 260, 2, White, "desired ."), Key('x'),
          Centre(502, 135, 2, White, "Forward Move !"), Key('n'), "tone 400",
          Left(463, 80, 2, White, ". . .  Since"), Centre(502, 175, 2, White, "Your turn is"),
          Centre(502, 205, 2, White, "Forfeited ."),
          Centre(502, 260, 1, LightGray, "Press Any Key"), Key('k')}},
        {"exchange only, yes", {0, 60, 1, 1, 1}, 0, "e", 1, 0,
         {Centre(502, 160, 2, White, "But, You can :"), Key('e'), "tone 400"}},
        {"both, exchange", {0, 10, 1, 1, 1}, 0, "E", 1, 0,
         {Left(435, 145, 2, LightGreen, "E"), Left(450, 145, 2, White, "xchange ?"),
          Centre(502, 175, 2, LightGray, "- or -"), Left(435, 205, 2, LightGreen, "N"),
          Left(450, 205, 2, White, "o Exchange"), Centre(502, 235, 2, White, "desired ."),
          Key('E'), "tone 400"}},
        {"both, forward", {0, 10, 1, 1, 1}, 0, "n", 0, 1,
         {Key('n'), "tone 400", Centre(502, 225, 2, LightGreen, "Auto-Move")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewGame(2);
        Place(2, 1, 30);   // someone to exchange with
        for (int t = 1; t <= 4; ++t) Place(1, t, c.positions[t]);
        Draw(11, "11");
        game.noExchangeAvailable = static_cast<byte>(c.noExchange);
        // Cleared so that a 0 afterwards means the prompt chose no token, not that an old choice
        // was left standing.
        game.currentToken = 0;
        Run(c.keys, AskCardElevenMove);
        EXPECT_TRUE(InOrder(c.lines));
        EXPECT_EQ(game.exchangeChosen, c.exchangeChosen);
        EXPECT_EQ(game.currentToken, c.token);
        // The distance matters only when a token was chosen to go forward.
        if (c.token != 0) {
            EXPECT_EQ(game.cardValue, 11);
        }
    }
}

}  // namespace
