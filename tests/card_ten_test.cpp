// The ten: back one or forward ten, chosen by key or by the program when only
// one move or one token is possible.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rules/card_ten.h"
#include "tests/card_fixture.h"

namespace {

// Plays single turns of the ten through HandleCardTen and checks where the tokens end, what was
// drawn and how long it took. Each turn is set up the same way: tokens are placed for player 1,
// then Play feeds a key string to the handler. The tests then read the results back through the
// base fixture, as path positions, recorded output and game.cardValue. The tables cover turns
// where the direction or the token is decided without a key, the rest the exact screens and their
// order.
class CardTen : public CardTest {};

TEST_F(CardTen, Turns) {
    struct Case {
        const char* name;
        std::array<int, 4> before;
        // The first accepted key picks the direction, the next the token by its number. A step
        // with one possibility takes no key, so "B" or "" can be a whole turn.
        const char* keys;
        std::array<int, 4> after;
        std::vector<const char*> said;
        // Matching depends on spelling: "1 Space ?" belongs to the token question, while the
        // direction question writes "1 space ?". The options are looked for as "ackward" and
        // "orward" because their first letters are drawn separately.
        std::vector<const char*> notSaid;
    };
    // Position 1 is START, 2 the exit square and 66 HOME. From 56 a ten lands on 66, but from 57
    // it would reach 67, so in "F23" token 2 is refused and token 3 goes from 25 to 35.
    const Case cases[] = {
        {"back one", {10, 25, 1, 1}, "B1", {9, 25, 1, 1}, {"Backward", "1 Space ?"}, {"Auto-Move"}},
        {"forward ten", {10, 25, 1, 1}, "F2", {10, 35, 1, 1}, {"Forward", "10 Spaces ?"}, {"Auto-Move"}},
        {"lower-case b", {10, 25, 1, 1}, "b2", {10, 24, 1, 1}, {"Backward"}, {}},
        {"lower-case f, after a key that is no choice", {10, 25, 1, 1}, "xf1", {20, 25, 1, 1}, {"Forward"}, {}},
        {"a marked token refused", {10, 57, 25, 1}, "F23", {10, 57, 35, 1}, {"Token -> ___"}, {}},
        {"the only token that can go back", {2, 20, 1, 1}, "B", {2, 19, 1, 1}, {"Auto-Move"}, {"1 Space ?"}},
        {"only forward: the exit square cannot go back", {2, 1, 1, 1}, "", {12, 1, 1, 1},
         {"Computer is", "Thinking !", "Auto-Move"}, {"ackward"}},
        {"only back: 57 would pass HOME", {57, 1, 1, 1}, "", {56, 1, 1, 1},
         {"ackward", "1 space .", "Computer is", "Auto-Move"}, {"orward"}},
        {"exactly HOME from 56", {56, 20, 1, 1}, "F1", {66, 20, 1, 1}, {"10 Spaces ?"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs a fresh start: "only forward" forbids "ackward", which earlier rows
        // draw.
        NewGame(2);
        PutAll(1, c.before);
        Play(10, "10", c.keys, HandleCardTen);
        EXPECT_EQ(PathsOf(1), c.after);
        for (const char* text : c.said) EXPECT_TRUE(Said(text)) << text;
        for (const char* text : c.notSaid) EXPECT_FALSE(Said(text)) << text;
        ExpectNoMarksLeft();
    }
}

TEST_F(CardTen, CardValueLeftForTheMoveMade) {
    PutAll(1, {10, 25, 1, 1});
    Play(10, "10", "B1", HandleCardTen);
    // Going back turns the card's 10 into the distance moved, 1; going forward leaves it at 10.
    EXPECT_EQ(game.cardValue, 1);
    NewGame(2);
    PutAll(1, {10, 25, 1, 1});
    Play(10, "10", "F1", HandleCardTen);
    EXPECT_EQ(game.cardValue, 10);
}

// With every token in START neither move exists: the turn ends with nothing
// drawn and no key read.
TEST_F(CardTen, NoMoveEndsTheTurnSilently) {
    Play(10, "10", "", HandleCardTen);
    EXPECT_TRUE(Kind("text").empty());
    // Zero also rules out the 800 ms pause that a lone option gets.
    EXPECT_DOUBLE_EQ(elapsed, 0);
}

TEST_F(CardTen, ChoiceScreen) {
    PutAll(1, {10, 25, 1, 1});
    Play(10, "10", "qF2", HandleCardTen);
    const std::vector<std::string> question = {
        Centre(502, 25, 3, Yellow, "ANN"),
        Centre(502, 55, 2, White, "has drawn a"),
        Centre(502, 80, 2, LightRed, "10"),
        Left(435, 120, 2, White, "Move"),
        Left(500, 120, 2, LightGreen, "B"),
        Left(515, 120, 2, LightGray, "ackward"),
        Centre(502, 150, 2, White, "1 space ?"),
        Centre(502, 180, 2, LightGray, "- or -"),
        Left(435, 210, 2, White, "Move"),
        Left(500, 210, 2, LightGreen, "F"),
        Left(514, 210, 2, LightGray, "orward"),
        Centre(502, 240, 2, White, "10 spaces ?"),
    };
    // Drawn once, and once more over itself after the key that is no choice.
    std::vector<std::string> twice = question;
    twice.push_back(Key('q'));
    twice.insert(twice.end(), question.begin(), question.end());
    twice.push_back(Key('F'));
    twice.push_back("tone 400");
    twice.push_back(Left(435, 80, 2, LightGreen, "OK"));
    twice.push_back(Left(463, 80, 2, White, ". . .  Which"));
    twice.push_back(Centre(502, 115, 2, White, "Token Moves"));
    twice.push_back(Centre(502, 145, 2, LightGray, "Forward"));
    twice.push_back(Centre(502, 175, 2, LightMagenta, "10 Spaces ?"));
    EXPECT_TRUE(InOrder(twice));
    // The one tone follows F, so the refused q makes none.
    EXPECT_EQ(Count("tone 400"), 1);
}

// With one move possible its option stays in its place, "Computer is
// Thinking !" fills the other's, and the program goes on after 800 ms.
TEST_F(CardTen, LoneOptionPanels) {
    struct Case {
        const char* name;
        std::array<int, 4> before;
        // In drawing order, with "Thinking !" last, because the pause is timed from the final
        // entry.
        std::vector<std::string> panel;
    };
    const Case cases[] = {
        {"only forward", {2, 1, 1, 1},
         {Left(435, 210, 2, White, "Move"), Left(500, 210, 2, LightGreen, "F"),
          Left(514, 210, 2, LightGray, "orward"), Centre(502, 240, 2, White, "10 spaces ?"),
          Centre(502, 120, 2, LightGreen, "Computer is"), Centre(502, 150, 2, LightGreen, "Thinking !")}},
        {"only back", {57, 1, 1, 1},
         {Left(435, 120, 2, White, "Move"), Left(500, 120, 2, LightGreen, "B"),
          Left(515, 120, 2, LightGray, "ackward"), Centre(502, 150, 2, White, "1 space ."),
          Centre(502, 210, 2, LightGreen, "Computer is"), Centre(502, 240, 2, LightGreen, "Thinking !")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(2);
        PutAll(1, c.before);
        Play(10, "10", "", HandleCardTen);
        std::vector<std::string> order = {Centre(502, 80, 2, LightRed, "10")};
        order.insert(order.end(), c.panel.begin(), c.panel.end());
        order.push_back(Centre(502, 225, 2, LightGreen, "Auto-Move"));
        EXPECT_TRUE(InOrder(order));
        EXPECT_DOUBLE_EQ(TimeOf(Centre(502, 225, 2, LightGreen, "Auto-Move")) - TimeOf(c.panel.back()), 800);
        // The tone goes with an accepted direction key, and here none is pressed.
        EXPECT_EQ(Count("tone 400"), 0);
    }
}

}  // namespace
