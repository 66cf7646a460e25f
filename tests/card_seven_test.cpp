// The split seven: whole and split moves, the refusals that send the player
// back to the spaces, and the retry question when a part has no token.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rules/card_seven.h"
#include "tests/card_fixture.h"

namespace {

class CardSeven : public CardTest {};

TEST_F(CardSeven, Turns) {
    struct Case {
        const char* name;
        std::array<int, 4> before;
        const char* keys;
        std::array<int, 4> after;
        std::vector<const char*> said;
        std::vector<const char*> notSaid;
    };
    const Case cases[] = {
        {"whole seven", {10, 20, 1, 1}, "F1", {17, 20, 1, 1}, {"7 Spaces ?"}, {"SPACES"}},
        {"split, the only second token taken by itself", {10, 20, 1, 1}, "S31Y", {13, 24, 1, 1},
         {"Setup so far :", "Auto-Select", "Final Setup :", "Are These OK ?", "Yes   "}, {"SECOND"}},
        {"split, the first token refused as the second", {10, 20, 30, 1}, "S3113Y", {13, 20, 34, 1},
         {"FIRST", "SECOND", "Final Setup :"}, {"Auto-Select"}},
        {"both parts on one square", {10, 9, 1, 1}, "S31 7F1", {17, 9, 1, 1},
         {"I Can NOT", "Do Your", "Request", "Press Any Key"}, {"Final Setup :"}},
        // 11 + 3 and 10 + 4 both land on a slide start: the first would slide
        // on and the second follow it and send it back to START.
        {"both parts on one slide start", {11, 10, 1, 1}, "S31 7F1", {18, 10, 1, 1},
         {"I Can NOT", "Request"}, {"Final Setup :"}},
        // 13 + 1 lands on a slide start and slides on to 17, where 11 + 6 would land.
        {"the second would land where the first ends its slide", {13, 11, 1, 1}, "S11 7F1", {20, 11, 1, 1},
         {"I Can NOT", "Request"}, {"Final Setup :"}},
        {"first part would sweep the second off a slide", {10, 16, 1, 1}, "S417F2", {10, 23, 1, 1},
         {"Your Last WILL", "WipeOut your", "Own Token"}, {"Final Setup :"}},
        {"first part slides, the second stands past the slide", {10, 18, 1, 1}, "S41Y", {17, 21, 1, 1},
         {"Final Setup :"}, {"WipeOut your"}},
        {"No at the summary asks the spaces again", {10, 20, 1, 1}, "S31N7F1", {17, 20, 1, 1},
         {"Are These OK ?"}, {"Yes   "}},
        {"no token for the second part, No returns to the choice", {10, 65, 1, 1}, "S21NF", {17, 65, 1, 1},
         {"Problem ", "Want to try", "Auto-Move"}, {"Forfeited."}},
        {"neither a split nor a whole seven", {62, 1, 1, 1}, "", {62, 1, 1, 1},
         {"NO Split ", "ZABRO,", "Forfeited."}, {"SPACES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(2);
        PutAll(1, c.before);
        Play(7, "7", c.keys, HandleCardSeven);
        EXPECT_EQ(PathsOf(1), c.after);
        for (const char* text : c.said) EXPECT_TRUE(Said(text)) << text;
        for (const char* text : c.notSaid) EXPECT_FALSE(Said(text)) << text;
        ExpectNoMarksLeft();
    }
}

// When no token can take the spaces typed for the first part, the token
// question would accept no number at all; the retry question is asked at
// once instead, as it is for a second part that no token can take.
TEST_F(CardSeven, NoTokenForTheFirstPartAsksToTryAgain) {
    struct Case {
        const char* name;
        std::array<int, 4> before;
        const char* keys;
        std::array<int, 4> after;
        int retryQuestions;
        bool forfeited;
        bool firstTokenAsked;
    };
    const Case cases[] = {
        // 60 + 4 lands on the own 64, 64 + 4 passes HOME; then 5 + 2 works.
        {"Yes, and another number of spaces", {60, 64, 1, 1}, "4Y51Y", {65, 66, 1, 1}, 1, false, true},
        // No split of seven fits 63 and 64, and neither moves seven.
        {"No, with no whole seven either", {63, 64, 1, 1}, "4N", {63, 64, 1, 1}, 1, true, false},
        {"a part for the first, none for the second", {63, 64, 1, 1}, "4Y31N", {63, 64, 1, 1}, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(2);
        PutAll(1, c.before);
        Play(7, "7", c.keys, HandleCardSeven);
        EXPECT_EQ(PathsOf(1), c.after);
        EXPECT_EQ(TextCount("Want to try"), c.retryQuestions);
        EXPECT_EQ(Said("Forfeited."), c.forfeited);
        // The question follows the spaces directly, with no token question.
        EXPECT_TRUE(InOrder({Console(70, 19, Yellow, "4  ["), Centre(475, 90, 3, LightGreen, "Problem ")}));
        EXPECT_EQ(Said("OK. . . Now"), c.firstTokenAsked);
        ExpectNoMarksLeft();
    }
}

// The split's screens in the order the player sees them, with the echo and
// the summary lines written in the text grid.
TEST_F(CardSeven, SplitDialogueScreens) {
    PutAll(1, {10, 20, 30, 1});
    Play(7, "7", "Sx313Y", HandleCardSeven);
    EXPECT_TRUE(InOrder({
        Centre(502, 110, 2, LightMagenta, "SPACES"),
        Centre(502, 257, 2, LightGreen, "Spaces -> ___"),
        Key('3'),
        Console(70, 19, Yellow, "3  ["),
        Console(74, 19, White, "OK"),
        Console(76, 19, Yellow, "]"),
        "tone 500",
        Centre(502, 80, 2, White, "OK. . . Now"),
        Centre(502, 140, 2, LightGray, "FIRST"),
        Key('1'),
        Centre(502, 80, 2, LightGreen, "Setup so far :"),
        Console(58, 9, LightGray, "#1 -> 3 spaces"),
        Centre(502, 80, 2, Black, "Setup so far :"),
        // The summary line goes: blanks over it, then the line in black.
        Console(55, 9, LightGray, std::string(18, ' ')),
        Console(58, 9, Black, "#1 -> 3 spaces"),
        Centre(502, 150, 2, LightGray, "SECOND"),
        Key('3'),
        Centre(502, 80, 2, LightGreen, "Final Setup :"),
        Console(58, 11, White, "#3 -> 4 spaces"),
        Centre(502, 200, 2, Yellow, "Are These OK ?"),
        Key('Y'),
        Centre(497, 245, 2, LightGreen, "Yes   "),
    }));
    // A key that is not a number of spaces is passed over without a word.
    EXPECT_TRUE(InOrder({Key('x'), Centre(502, 257, 2, LightGreen, "Spaces -> ___"), Key('3')}));
    // The summary stays two seconds before the second question.
    EXPECT_DOUBLE_EQ(TimeOf(Centre(502, 80, 2, Black, "Setup so far :")) -
                         TimeOf(Centre(502, 80, 2, LightGreen, "Setup so far :")),
                     2000);
    EXPECT_EQ(PathsOf(1), (std::array<int, 4>{13, 20, 34, 1}));
}

// Neither a split nor a whole seven: after the two boxes, the forfeit panel
// stays two and a half seconds.
TEST_F(CardSeven, ForfeitPanel) {
    PutAll(1, {62, 1, 1, 1});
    Play(7, "7", "", HandleCardSeven);
    EXPECT_TRUE(InOrder({
        Centre(502, 105, 2, LightCyan, "NO Split "),
        Centre(502, 105, 2, LightCyan, "NO Move"),
        Centre(502, 25, 3, Yellow, "ANN"),
        Centre(502, 55, 2, White, "has drawn a"),
        Centre(502, 80, 2, LightRed, "7"),
        Left(435, 115, 2, LightGreen, "ZABRO,"),
        Left(525, 115, 2, LightGray, "But"),
        Centre(502, 140, 2, LightGray, "since there"),
        Centre(502, 170, 2, LightGray, "is NO Move"),
        Centre(502, 200, 2, LightGray, "available,"),
        Centre(502, 230, 2, LightGray, "Your Turn is"),
        Centre(502, 260, 2, LightGray, "Forfeited."),
    }));
    EXPECT_DOUBLE_EQ(start + elapsed - TimeOf(Centre(502, 260, 2, LightGray, "Forfeited.")), 2500);
}

}  // namespace
