// The ZABRO card: a token out of START onto an opponent's square, the
// opponent back to its START; "No One There." when nobody can be bumped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/zabro_card.h"
#include "tests/card_fixture.h"

namespace {

// Plays card 13 through HandleZabroCard on tables set up by hand, with the keys scripted in
// advance. Tokens are put on squares, Play runs the turn, and the tests then compare where tokens
// stand, which texts were shown, and the order and timing of drawing and tones. Positions are
// written as player, token, square, with 500 for START. Setup has to follow NewGame where a test
// calls it, and expected screen positions have to be worked out before Play moves the tokens.
class ZabroCard : public CardTest {};

TEST_F(ZabroCard, Turns) {
    struct Case {
        const char* name;
        int players;
        std::vector<At> before;
        // Keys in the order they are typed, with {Enter} for the named key. An empty script means
        // the turn has to get through on automatic choices or none at all.
        const char* keys;
        // Tokens left out of this list are not checked, so a case names those that must stay put
        // as well as those that move.
        std::vector<At> after;
        std::vector<const char*> said;
        // Tells apart turns that end alike: a missing "will you bump ?" shows that the name
        // question was skipped, which the final squares alone would not.
        std::vector<const char*> notSaid;
    };
    // In "own token and target typed", the 3 picks ANN's token 3 and the 2 picks BOB's token 2 on
    // square 40; so 1/3 ends on 40, 2/2 on 500, and 2/1 stays on 30. In "own token on the board
    // refused", the 1 is on square 10 and does not count, the 2 is accepted, and BOB's lone token
    // needs no key.
    const Case cases[] = {
        {"no token in START", 2, {{1, 1, 10}, {1, 2, 20}, {1, 3, 25}, {1, 4, 40}, {2, 1, 50}}, "",
         {{1, 1, 10}, {2, 1, 50}}, {"No One There.", "Turn is Over !!"}, {"has drawn a"}},
        {"opponents only in the safety zone and HOME", 3, {{2, 1, 202}, {2, 2, 205}, {3, 1, 304}}, "",
         {{1, 1, 500}, {2, 1, 202}, {3, 1, 304}}, {"No One There."}, {}},
        {"own token and target taken by themselves", 2, {{1, 1, 10}, {1, 2, 20}, {1, 3, 25}, {2, 1, 30}}, "",
         {{1, 4, 30}, {2, 1, 500}}, {"Auto-Select", "be Bumping", "is being", "sent back to", "START"},
         {"Choose YOUR"}},
        {"own token and target typed", 2, {{2, 1, 30}, {2, 2, 40}}, "32", {{1, 3, 40}, {2, 2, 500}, {2, 1, 30}},
         {"Choose YOUR", "Token -> ___"}, {"Auto-Select"}},
        {"own token on the board refused", 2, {{1, 1, 10}, {2, 1, 30}}, "12", {{1, 2, 30}, {1, 1, 10}},
         {"Choose YOUR"}, {}},
        {"three players: a name in lower case", 3, {{2, 1, 30}, {3, 1, 40}}, "1cy{Enter}",
         {{1, 1, 40}, {3, 1, 500}, {2, 1, 30}}, {"Which Player", "will you bump ?", "Name: ______"}, {}},
        {"own name, an empty line, then the other name", 3, {{2, 1, 30}, {3, 1, 40}}, "1ann{Enter}{Enter}Bob{Enter}",
         {{1, 1, 30}, {2, 1, 500}, {3, 1, 40}}, {"will you bump ?"}, {}},
        {"three players, one opponent on the track: no name asked", 3, {{2, 1, 30}, {3, 1, 303}}, "1",
         {{1, 1, 30}, {2, 1, 500}}, {"BOB"}, {"will you bump ?"}},
        {"a named opponent with nothing on the track is asked again", 4,
         {{2, 1, 30}, {3, 1, 40}, {4, 1, 401}}, "1di{Enter}bob{Enter}", {{1, 1, 30}, {2, 1, 500}, {4, 1, 401}},
         {"will you bump ?"}, {}},
        {"target on the own diamond square refused, the other taken", 2, {{2, 1, 46}, {2, 2, 30}}, "11",
         {{1, 1, 30}, {2, 2, 500}, {2, 1, 46}}, {"OOPS !  Try Another", "Try picking a", "Token"}, {"Token/Person"}},
        {"the only target on the own diamond square", 2, {{2, 1, 46}}, "1 ", {{1, 1, 500}, {2, 1, 46}},
         {"NO EXCHANGE", "After ALL."}, {}},
        {"diamond refusal with three players", 3, {{2, 1, 46}, {3, 1, 40}}, "1bob{Enter}",
         {{1, 1, 40}, {3, 1, 500}, {2, 1, 46}}, {"Token/Person"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(c.players);
        for (const At& at : c.before) PutOn(at);
        Play(13, "ZABRO", c.keys, HandleZabroCard);
        for (const At& at : c.after) ExpectOn(at);
        for (const char* text : c.said) EXPECT_TRUE(Said(text)) << text;
        for (const char* text : c.notSaid) EXPECT_FALSE(Said(text)) << text;
        ExpectNoMarksLeft();
        // Runs over all four seats even in a smaller game, so a target mark left on an unused seat
        // fails too.
        for (int p = 1; p <= 4; ++p) EXPECT_EQ(Player(p).bumpTarget, 0);
    }
}

// Twin names: the one opponent on the track shares its name with a player
// whose tokens are all in START. The lone opponent is meant; matching the
// name alone would ask for a name forever without reading a key.
TEST_F(ZabroCard, TwinNamesKeepTheLoneOpponent) {
    NewGame(3);
    // Player 2 is already called BOB, so this makes the twin. The script holds just the 1 for the
    // own token; a name question would find nothing typed for it.
    Player(3).displayName = "BOB";
    PutOn({2, 1, 30});
    Play(13, "ZABRO", "1", HandleZabroCard);
    ExpectOn({1, 1, 30});
    ExpectOn({2, 1, 500});
}

TEST_F(ZabroCard, BumpAndSlides) {
    struct Case {
        const char* name;
        int targetSquare;
        byte slideOption;
        int ownAfter;
    };
    // Square 14 with the option on carries the token three squares further, to 17; with it off the
    // token stays on 14. Square 44 is ANN's own slide start, so even with the option on she stays
    // there.
    const Case cases[] = {
        {"onto another colour's slide start, option on", 14, 1, 17},
        {"onto another colour's slide start, option off", 14, 0, 14},
        {"onto the own slide start: no slide", 44, 1, 44},
        {"away from slides", 30, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(2);
        game.slideOnExchangeBump = c.slideOption;
        // Three tokens on the board leave token 1 alone in START, and BOB has one token out. Both
        // choices are then automatic, which is why the script is empty.
        PutOn({1, 2, 20});
        PutOn({1, 3, 25});
        PutOn({1, 4, 35});
        PutOn({2, 1, c.targetSquare});
        Play(13, "ZABRO", "", HandleZabroCard);
        ExpectOn({1, 1, c.ownAfter});
        ExpectOn({2, 1, 500});
        // The sliding text is expected exactly when the token ends beyond the target: true for 14
        // to 17, false for 44 to 44.
        EXPECT_EQ(Said("is Sliding . . . "), c.ownAfter != c.targetSquare);
    }
}

// The name question with four players, the target's panel under its two
// bars (from y 100 unscaled, then from design y 100), and the bar after a
// diamond-square refusal.
TEST_F(ZabroCard, NameQuestionAndTargetScreens) {
    NewGame(4);
    PutOn({2, 1, 46});
    PutOn({2, 2, 30});
    PutOn({3, 1, 40});
    PutOn({4, 1, 50});
    // The first 1 picks ANN's own token, bob names the opponent, and the second 1 picks his token
    // on 46, which is refused. The name is then asked again, and cy leads straight to CY's one
    // token on 40, without a digit.
    Play(13, "ZABRO", "1bob{Enter}1cy{Enter}", HandleZabroCard);
    // The list gives landmarks in order, not each call: of the typed bob it has the letters at
    // columns 63 and 65 and leaves out the o between them.
    EXPECT_TRUE(InOrder({
        Centre(502, 170, 1, Green, "BOB"),
        Centre(502, 190, 1, Red, "CY"),
        Centre(502, 210, 1, Blue, "DI"),
        Centre(502, 105, 1, LightMagenta, "Which Player"),
        Centre(502, 130, 1, LightMagenta, "will you bump ?"),
        Left(420, 232, 1, LightGray, "Player"),
        Left(420, 257, 1, LightGray, "Name: ______"),
        Key('b'),
        Console(63, 19, White, "b"),
        Console(65, 19, White, "b"),
        Bar(384, 100, 630, 279, Black),
        Centre(502, 25, 3, Yellow, "ANN"),
        Centre(502, 55, 2, White, "has drawn a"),
        Centre(502, 80, 2, LightRed, "ZABRO"),
        Bar(384, 155, 630, 279, Black),
        Centre(502, 105, 2, LightMagenta, "OK. . .You will"),
        Centre(502, 130, 2, LightMagenta, "be Bumping"),
        Centre(502, 175, 2, Green, "BOB"),
        Centre(502, 245, 2, LightMagenta, "Token/Person"),
        Bar(384, 77, 630, 279, Black),
        Key('c'),
        Centre(502, 175, 2, Red, "CY"),
    }));
    ExpectOn({1, 1, 40});
    ExpectOn({3, 1, 500});
    ExpectOn({2, 1, 46});
}

TEST_F(ZabroCard, BumpScreenAndTones) {
    PutOn({1, 2, 20});
    PutOn({1, 3, 25});
    PutOn({1, 4, 35});
    PutOn({2, 1, 30});
    // Asks the game itself for the pixel position, by way of its shared current player, token and
    // step. Those globals are overwritten, so this belongs in the setup.
    const auto locate = [](int player, int token, int path) {
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.stepIndex = static_cast<int16>(path);
        LocateSquare();
        return std::to_string(game.squareX) + " " + std::to_string(game.squareY);
    };
    // Taken before the card is played: afterwards BOB's token is back in START and its
    // pathPosition no longer gives the bumped square.
    const std::string target = locate(2, 1, Token(2, 1).pathPosition), start = locate(1, 1, PathStart);
    SquareBackground(1, PathStart) = {12, 0, 9, 0};   // a 13 x 10 picture
    Play(13, "ZABRO", "", HandleZabroCard);
    // The bumping token must be drawn on the target before its START spot is cleared, with the low
    // tone after both.
    EXPECT_TRUE(InOrder({
        Centre(502, 80, 2, LightRed, "ZABRO"),
        Centre(502, 225, 2, LightGreen, "Auto-Select"),   // the own token, alone in START
        Centre(502, 105, 2, LightMagenta, "OK. . .You will"),
        Centre(502, 130, 2, LightMagenta, "be Bumping"),
        Centre(502, 175, 2, Green, "BOB"),
        Centre(502, 205, 2, LightGreen, "Auto-Select"),
        "tone 450",
        "tone 500",
        Centre(480, 235, 2, White, "Token #"),
        Centre(550, 235, 2, Green, "1"),
        "put 0 " + target + " 13 10 0",   // the bumping token on the target's square
        Centre(502, 205, 2, White, "is being"),
        "put 0 " + start + " 13 10 0",    // its START spot emptied
        "tone 150",
    }));
    EXPECT_DOUBLE_EQ(TimeOf("tone 500") - TimeOf("tone 450"), 40);

    // With the sound off, no tone and no pause of the tones.
    NewGame(2);
    PutOn({1, 2, 20});
    PutOn({1, 3, 25});
    PutOn({1, 4, 35});
    PutOn({2, 1, 30});
    game.soundOn = 0;
    Play(13, "ZABRO", "", HandleZabroCard);
    EXPECT_TRUE(Kind("tone").empty());
    ExpectOn({1, 1, 30});
}

TEST_F(ZabroCard, NoOneThereBox) {
    // All four of ANN's tokens are out, so START has none to bring on, and no opponent has been
    // placed either.
    PutOn({1, 1, 10});
    PutOn({1, 2, 20});
    PutOn({1, 3, 25});
    PutOn({1, 4, 40});
    game.soundOn = 0;
    Play(13, "ZABRO", "", HandleZabroCard);
    // The last line is written twice at the same place, first in yellow and then in light cyan, so
    // both colours have to appear in that order.
    EXPECT_TRUE(InOrder({
        Bar(372, 0, 638, 285, Black),
        Bar(376, 85, 636, 158, Brown),
        Centre(502, 25, 3, Yellow, "ANN"),
        Centre(502, 105, 2, Yellow, "No One There."),
        Centre(502, 130, 2, Yellow, "Turn is Over !!"),
        Centre(502, 130, 2, LightCyan, "Turn is Over !!"),
    }));
    // The 250 ms of the box's tone stay with the sound off.
    EXPECT_DOUBLE_EQ(elapsed, 250 + 500 + 1000);
}

}  // namespace
