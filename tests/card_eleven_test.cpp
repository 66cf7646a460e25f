// The eleven: the exchange with an opponent's token in its steps (own token,
// opponent by name, opponent's token), its refusals and the optional slide,
// and the forward eleven.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/card_eleven.h"
#include "tests/card_fixture.h"

namespace {

class CardEleven : public CardTest {};

TEST_F(CardEleven, Turns) {
    struct Case {
        const char* name;
        int players;
        std::vector<At> before;
        const char* keys;
        std::vector<At> after;
        std::vector<const char*> said;
        std::vector<const char*> notSaid;
    };
    const Case cases[] = {
        {"two players: both tokens taken by themselves, no name asked", 2,
         {{1, 1, 10}, {2, 1, 30}}, "E", {{1, 1, 30}, {2, 1, 10}},
         {"Auto-Select", "You can", "Exchange with", "BOB"}, {"who ?", "Choose YOUR"}},
        {"own token chosen, opponent's token typed", 2,
         {{1, 1, 10}, {1, 2, 20}, {2, 1, 30}, {2, 3, 40}}, "E23", {{1, 2, 40}, {2, 3, 20}, {1, 1, 10}, {2, 1, 30}},
         {"Choose YOUR"}, {"who ?"}},
        {"three players: own name, nobody's name, an empty line, then a name in lower case", 3,
         {{1, 1, 10}, {2, 1, 30}, {3, 1, 40}}, "Eann{Enter}zed{Enter}{Enter}cy{Enter}",
         {{1, 1, 40}, {3, 1, 10}, {2, 1, 30}}, {"who ?", "Name: ______"}, {}},
        {"three players, only one opponent on the track: no name asked", 3,
         {{1, 1, 10}, {2, 1, 30}, {3, 1, 302}}, "E", {{1, 1, 30}, {2, 1, 10}}, {"BOB"}, {"who ?"}},
        {"a named opponent with nothing on the track is asked again", 4,
         {{1, 1, 10}, {2, 1, 30}, {3, 1, 40}, {4, 1, 401}}, "Edi{Enter}bob{Enter}",
         {{1, 1, 30}, {2, 1, 10}, {3, 1, 40}}, {"who ?"}, {}},
        {"target on the own diamond square refused, the other token taken", 2,
         {{1, 1, 10}, {2, 1, 46}, {2, 2, 30}}, "E1E", {{1, 1, 30}, {2, 2, 10}, {2, 1, 46}},
         {"OOPS !  Try Another", "No Exchange", "to escape !"}, {}},
        {"own token on the target's diamond square refused, forward instead", 2,
         {{1, 1, 1}, {2, 1, 30}}, "EN", {{1, 1, 12}, {2, 1, 30}}, {"OOPS !  Try Another", "Auto-Move"}, {}},
        // After the refusal the opponent has no token left to offer: the
        // same answer again instead of a token question with no answer.
        {"the only target refused: the refusal again, then forward", 2,
         {{1, 1, 10}, {2, 1, 46}}, "EEN", {{1, 1, 21}, {2, 1, 46}}, {"OOPS !  Try Another"}, {"Token -> ___"}},
        {"forward eleven", 2, {{1, 1, 10}, {2, 1, 30}}, "N", {{1, 1, 21}, {2, 1, 30}},
         {"Auto-Move"}, {"Auto-Select"}},
        {"no exchange: forward only after a key", 2, {{1, 1, 10}, {2, 1, 202}}, " ",
         {{1, 1, 21}, {2, 1, 202}}, {"NO Exchange ", "You have NO", "Exchanges !"}, {}},
        {"no forward move: N forfeits", 2, {{1, 1, 43}, {2, 1, 30}}, "N ",
         {{1, 1, 43}, {2, 1, 30}}, {"Forward Move !", "Forfeited ."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(c.players);
        for (const At& at : c.before) PutOn(at);
        Play(11, "11", c.keys, HandleCardEleven);
        for (const At& at : c.after) ExpectOn(at);
        for (const char* text : c.said) EXPECT_TRUE(Said(text)) << text;
        for (const char* text : c.notSaid) EXPECT_FALSE(Said(text)) << text;
        ExpectNoMarksLeft();
        for (int p = 1; p <= 4; ++p)
            for (int t = 1; t <= 4; ++t) EXPECT_EQ(Token(p, t).cannotMove, 0);
        EXPECT_EQ(game.exchangeAnalysed, 0);
    }
}

// Twin names: the current player and the one opponent on the track share a
// name. The lone opponent is meant; matching the name alone would point at
// the current player and ask for a name forever without reading a key.
TEST_F(CardEleven, TwinNamesKeepTheLoneOpponent) {
    NewGame(3);
    Player(3).displayName = "ANN";
    PutOn({1, 1, 10});
    PutOn({3, 1, 40});
    game.currentPlayer = 3;
    Run("E", [] {
        SaveBoardSnapshot();
        Draw(11, "11");
        game.currentPlayer = 3;
        game.currentToken = 1;
        HandleCardEleven();
    });
    ExpectOn({3, 1, 10});
    ExpectOn({1, 1, 40});
}

// A name with an accented letter, typed in small letters, meets the name
// shown in capitals: both are upper-cased the same way.
TEST_F(CardEleven, AnAccentedNameTypedInSmallLettersIsFound) {
    NewGame(3);
    Player(3).displayName = "ZO\x90";   // ZOÉ
    PutOn({1, 1, 10});
    PutOn({2, 1, 30});
    PutOn({3, 1, 40});
    Play(11, "11", "Ezo\xC3\xA9{Enter}", HandleCardEleven);
    ExpectOn({1, 1, 40});
    ExpectOn({3, 1, 10});
    ExpectOn({2, 1, 30});
}

// The exchange: each token drawn on the other's square, the tones, and with
// the option on a slide for a token that lands on another colour's slide.
TEST_F(CardEleven, ExchangeAndSlides) {
    struct Case {
        const char* name;
        int ownSquare, targetSquare;
        byte slideOption;
        int ownAfter, targetAfter;
    };
    const Case cases[] = {
        {"onto a slide start, option on", 10, 14, 1, 17, 10},
        {"onto a slide start, option off", 10, 14, 0, 14, 10},
        {"the opponent onto a slide start, option on", 29, 5, 1, 5, 32},
        {"the opponent onto a slide start, option off", 29, 5, 0, 5, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame(2);
        game.slideOnExchangeBump = c.slideOption;
        PutOn({1, 1, c.ownSquare});
        PutOn({2, 1, c.targetSquare});
        Play(11, "11", "E", HandleCardEleven);
        ExpectOn({1, 1, c.ownAfter});
        ExpectOn({2, 1, c.targetAfter});
        EXPECT_EQ(Said("is Sliding . . . "), c.slideOption == 1);
    }
}

// The name question with four players (names in size 1 at 20q + 130, the
// typed name echoed from cell (63, 19)), the target's panel under a bar from
// y 100 unscaled, and the bar after a diamond-square refusal.
TEST_F(CardEleven, NameQuestionAndTargetScreens) {
    NewGame(4);
    PutOn({1, 1, 10});
    PutOn({2, 1, 46});
    PutOn({2, 2, 30});
    PutOn({3, 1, 40});
    PutOn({4, 1, 50});
    Play(11, "11", "Ebob{Enter}1Ecy{Enter}", HandleCardEleven);
    EXPECT_TRUE(InOrder({
        Centre(502, 170, 1, Green, "BOB"),
        Centre(502, 190, 1, Red, "CY"),
        Centre(502, 210, 1, Blue, "DI"),
        Centre(502, 105, 1, LightMagenta, "Exchange with"),
        Centre(502, 130, 1, LightMagenta, "who ?"),
        Left(420, 232, 1, LightGray, "Player"),
        Left(420, 257, 1, LightGray, "Name: ______"),
        Key('b'),
        Console(63, 19, White, "b"),
        Console(65, 19, White, "b"),
        Key('\r'),
        Centre(502, 55, 2, White, "has drawn an"),
        Centre(502, 80, 2, LightRed, "11"),
        Bar(384, 100, 630, 279, Black),
        Centre(502, 105, 2, LightMagenta, "You can"),
        Centre(502, 130, 2, LightMagenta, "Exchange with"),
        Centre(502, 175, 2, Green, "BOB"),
        Key('1'),
        Centre(502, 70, 2, Yellow, "OOPS !  Try Another"),
        Bar(384, 77, 630, 279, Black),
        Key('E'),
        Key('c'),
        Centre(502, 175, 2, Red, "CY"),
    }));
    ExpectOn({1, 1, 40});
    ExpectOn({3, 1, 10});
    ExpectOn({2, 1, 46});
}

TEST_F(CardEleven, ExchangeScreenAndTones) {
    PutOn({1, 1, 10});
    PutOn({2, 1, 30});
    // Where the two squares are on the screen.
    const auto locate = [](int player, int token) {
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.stepIndex = Token(player, token).pathPosition;
        LocateSquare();
        return std::to_string(game.squareX) + " " + std::to_string(game.squareY);
    };
    const std::string ownSquare = locate(1, 1), targetSquare = locate(2, 1);
    Play(11, "11", "E", HandleCardEleven);
    EXPECT_TRUE(InOrder({
        Centre(502, 55, 2, White, "has drawn an"),
        Centre(502, 80, 2, LightRed, "11"),
        Centre(502, 105, 2, LightMagenta, "You can"),
        Centre(502, 130, 2, LightMagenta, "Exchange with"),
        Centre(502, 175, 2, Green, "BOB"),
        Centre(502, 205, 2, LightGreen, "Auto-Select"),
        "tone 450",
        "tone 500",
        Centre(480, 235, 2, White, "Token #"),
        Centre(550, 235, 2, Green, "1"),
        // Each token drawn on the other's square.
        "put 0 " + ownSquare + " 13 10 0",
        "put 0 " + targetSquare + " 13 10 0",
        "tone 50",
        "tone 150",
    }));
    // The auto-select chirp, then after 2.5 s the two buzzes of the exchange.
    EXPECT_TRUE(InOrder({"tone 450", "tone 500", "quiet", "tone 50", "quiet", "tone 150", "quiet"}));
    const double chirp = TimeOf("tone 450");
    EXPECT_DOUBLE_EQ(TimeOf("tone 50") - chirp, 40 + 50 + 2500);
    EXPECT_DOUBLE_EQ(TimeOf("tone 150") - TimeOf("tone 50"), 100);

    // With the sound off the figures and their pauses are gone.
    NewGame(2);
    PutOn({1, 1, 10});
    PutOn({2, 1, 30});
    game.soundOn = 0;
    Play(11, "11", "E", HandleCardEleven);
    EXPECT_TRUE(Kind("tone").empty());
    ExpectOn({1, 1, 30});
}

}  // namespace
