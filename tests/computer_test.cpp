// The computer at the keyboard: every question of a card answered with the
// keys a person would press, the right move where several are legal and the
// only one where one is, and never an answer the game refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "computer/moves.h"
#include "computer/planner.h"
#include "computer/player.h"
#include "computer/strategy.h"
#include "dialogs/side_panel.h"
#include "rules/card_eleven.h"
#include "rules/card_seven.h"
#include "rules/card_ten.h"
#include "rules/deck.h"
#include "rules/game_loop.h"
#include "rules/turn.h"
#include "rules/zabro_card.h"
#include "tests/card_fixture.h"
#include "tests/soak/soak_game.h"

namespace {

int CardIndexOf(int value) {
    for (int i = 1; i <= DeckSize; ++i)
        if (CardValueOfIndex(i) == value) return i;
    return 0;
}

// Tokens by path position of their own player (1 START).
struct Placed {
    int player, token, path;
};

struct TurnCase {
    const char* name;
    int players;
    int card;
    std::vector<Placed> before;
    const char* keys;            // what the computer typed, in order
    std::vector<Placed> after;   // the tokens that moved (and those that must not)
};

class ComputerTurn : public CardTest {
protected:
    void TearDown() override { computer::Uninstall(); }

    // Plays the card for player 1 with nobody at the keyboard: the computer
    // has every seat's keys, and no key script is there to fall back on.
    void PlayAlone(const TurnCase& c) {
        NewGame(c.players);
        for (const Placed& p : c.before) Put(p.player, p.token, p.path);
        for (int p = 1; p <= c.players; ++p) game.computerPlayer[static_cast<std::size_t>(p)] = 1;
        game.drawnCard = static_cast<int16>(CardIndexOf(c.card));
        game.cardsDrawn = game.deckPosition = 1;
        game.deckOrder[1] = game.drawnCard;
        computer::Install({});
        const std::string name = c.card == 13 ? "ZABRO" : std::to_string(c.card);
        game.currentPlayer = 1;
        game.currentToken = 1;
        Draw(c.card, name);
        Run("", [&] {
            SaveBoardSnapshot();
            try {
                if (c.card == 3 || c.card == 4 || c.card == 5 || c.card == 8 || c.card == 12) {
                    AskWhichToken();
                    AnnounceMovingToken();
                }
                ExecuteTurn();
            } catch (const platform::ScriptExhausted&) {
                ADD_FAILURE() << "the computer left a question unanswered";
            }
        });
    }

    std::string Typed() const {
        std::string keys;
        for (const std::string& line : Kind("key")) keys += static_cast<char>(std::stoi(line.substr(4)));
        return keys;
    }
};

TEST_F(ComputerTurn, AnswersEveryQuestionOfACard) {
    const TurnCase cases[] = {
        // The token question.
        {"one token can move: the game chooses it, no key", 2, 5, {{1, 1, 10}}, "", {{1, 1, 15}}},
        {"two can move, one of them bumps", 2, 5, {{1, 1, 10}, {1, 2, 20}, {2, 1, 10}}, "2",
         {{1, 1, 10}, {1, 2, 25}, {2, 1, 1}}},
        // The option letters and the token after them.
        {"start or forward: the start sends the token on the exit square back", 2, 1,
         {{1, 1, 30}, {2, 2, 47}}, "S2", {{1, 2, 2}, {1, 1, 30}, {2, 2, 1}}},
        {"forward ten or back one: back onto an opponent", 2, 10,
         {{1, 1, 20}, {1, 2, 40}, {2, 1, 4}}, "B1", {{1, 1, 19}, {1, 2, 40}, {2, 1, 1}}},
        // The split: letter, spaces, first token, second token (the only
        // one left, taken by the game), Yes.
        {"a split that bumps twice", 2, 7, {{1, 1, 10}, {1, 2, 30}, {2, 1, 58}, {2, 2, 19}}, "S31Y",
         {{1, 1, 13}, {1, 2, 34}, {2, 1, 1}, {2, 2, 1}}},
        // A seven that cannot move at all and cannot be split either, tokens
        // at HOME: the spaces no token takes, No to "Problem with your last
        // input", and the turn is forfeited; not one token number typed.
        {"a seven with no move: straight to the forfeit", 2, 7, {{1, 1, 66}, {1, 2, 66}, {1, 3, 64}, {1, 4, 65}},
         "3N", {{1, 3, 64}, {1, 4, 65}}},
        // The eleven's exchange and the ZABRO card: own token, name, target.
        {"three players: the exchange with the leader, by name", 3, 11,
         {{1, 1, 10}, {2, 1, 40}, {3, 1, 5}}, "EBOB\r", {{1, 1, 55}, {2, 1, 55}, {3, 1, 5}}},
        {"two players: the opponent's leading token bumped", 2, 13, {{2, 1, 55}, {2, 2, 10}}, "11",
         {{1, 1, 10}, {2, 1, 1}, {2, 2, 10}}},
        {"three players: the leader bumped, by name", 3, 13, {{2, 1, 58}, {3, 1, 3}}, "1BOB\r",
         {{1, 1, 13}, {2, 1, 1}, {3, 1, 3}}},
        // Of the tokens offered only one may be taken.
        {"a target on the own diamond square is never chosen", 2, 13, {{2, 1, 46}, {2, 2, 20}}, "12",
         {{2, 1, 46}, {2, 2, 1}}},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayAlone(c);
        EXPECT_EQ(Typed(), c.keys);
        for (const Placed& p : c.after)
            EXPECT_EQ(Token(p.player, p.token).pathPosition, p.path) << "player " << p.player << " token " << p.token;
        EXPECT_EQ(Count(Console(74, 19, LightGreen, "NO")), 0) << "a refused token number";
        EXPECT_FALSE(Said("OOPS !  Try Another"));
        ExpectNoMarksLeft();
    }
}

}  // namespace

namespace {

// A person's function keys during a computer's turn: the key comes while
// the computer waits before typing, and is served first. The computer never
// answers the quit question or turns the instructions' pages.
TEST(ComputerPause, APersonsFunctionKeysWorkDuringTheComputersTurn) {
    struct Case {
        const char* name;
        const char* keys;   // after the entry (both seats the computer's), the credits and the options
        int status;
        std::size_t keysRead;
        int soundOn, slowMode;
    };
    const Case cases[] = {
        {"F1 turns the sound off", "{F1}", 3, 5, 0, 0},
        {"F4 turns slow mode on", "{F4}", 3, 5, 1, 1},
        {"the quit question is the person's", "{Esc}y", 0, 6, 1, 0},
        {"the instructions' pages are the person's", "{F5}", 3, 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        computer::Settings settings;
        // Long enough for the headless runner to press the script's next key
        // while the computer waits.
        settings.pauseMs = settings.fastPauseMs = 30000;
        soak::PlayOptions options;
        options.seed = 3;
        options.computerRows = 2;
        options.checkEveryTurn = false;
        options.beforeRun = [&] { computer::Install(settings); };
        const soak::Outcome outcome = soak::PlayGame(std::string("{Enter}xyy") + c.keys, options);
        computer::Uninstall();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.keysRead, c.keysRead);
        EXPECT_EQ(game.cardsDrawn, 0) << "the computer drew a card";
        EXPECT_EQ(game.soundOn, c.soundOn);
        EXPECT_EQ(game.slowMode, c.slowMode);
    }
}

}  // namespace

namespace {

bool SameMoves(const std::vector<computer::Move>& a, const std::vector<computer::Move>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].token != b[i].token || a[i].steps != b[i].steps ||
            a[i].token2 != b[i].token2 || a[i].targetPlayer != b[i].targetPlayer || a[i].targetToken != b[i].targetToken)
            return false;
    return true;
}

// The cards still to come are counted, never looked at: the same cards in
// another order leave the choice as it was; another card drawn changes the
// count.
TEST_F(ComputerTurn, TheChoiceDependsOnTheCardsShownNotOnTheOrderOfTheRest) {
    NewGame(2);
    Put(1, 1, 20);
    Put(1, 2, 40);
    Put(2, 1, 25);
    Put(2, 2, 45);
    for (int i = 1; i <= DeckSize; ++i) game.deckOrder[static_cast<std::size_t>(i)] = static_cast<int16>(i);
    game.cardsDrawn = game.deckPosition = 10;
    game.drawnCard = game.deckOrder[10];
    const computer::CardCounts shown = computer::CardsLeftInPass();
    std::mt19937_64 random(1);
    const auto ranked = computer::RankMoves(computer::Level::Normal, 7, random);
    ASSERT_GT(ranked.size(), 1u);

    std::reverse(game.deckOrder.begin() + 11, game.deckOrder.end());
    EXPECT_EQ(computer::CardsLeftInPass(), shown);
    EXPECT_TRUE(SameMoves(computer::RankMoves(computer::Level::Normal, 7, random), ranked));

    // Another card was drawn: the count differs.
    std::size_t other = 11;
    while (CardValueOfIndex(game.deckOrder[other]) == CardValueOfIndex(game.deckOrder[10])) ++other;
    std::swap(game.deckOrder[10], game.deckOrder[other]);
    EXPECT_NE(computer::CardsLeftInPass(), shown);
}

}  // namespace

namespace {

std::string Describe(const computer::Move& m) {
    return std::to_string(static_cast<int>(m.kind)) + ":" + std::to_string(m.token) + "/" + std::to_string(m.steps) +
           "/" + std::to_string(m.token2) + "/" + std::to_string(m.targetPlayer) + "." + std::to_string(m.targetToken);
}

std::vector<std::string> Sorted(const std::vector<computer::Move>& moves) {
    std::vector<std::string> names;
    for (const computer::Move& m : moves) names.push_back(Describe(m));
    std::sort(names.begin(), names.end());
    return names;
}

// The planner finds its moves from a position alone, many thousands of times
// a decision: over random positions (crowded, so that tokens block, bump and
// share slides) they are the moves the game's own analyses allow.
TEST_F(ComputerTurn, ThePlannersMovesAreTheGamesMoves) {
    std::mt19937 random(7);
    constexpr int Cards[] = {1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13};
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const int players = 2 + round % 3;
        NewGame(players);
        computer::Position position;
        position.players = players;
        for (int p = 1; p <= players; ++p)
            for (int t = 1; t <= 4; ++t) {
                // START, HOME, the safety zone, near START and anywhere.
                const int roll = static_cast<int>(random() % 10);
                int path = roll == 0 ? 1 : roll == 1 ? 66 : roll == 2 ? 61 + static_cast<int>(random() % 5)
                         : roll == 3 ? 2 + static_cast<int>(random() % 4) : 2 + static_cast<int>(random() % 59);
                // Never two tokens on one track square.
                bool taken = false;
                for (int q = 1; q <= players; ++q)
                    for (int u = 1; u <= 4; ++u)
                        if ((q < p || (q == p && u < t)) && path >= 2 && path <= 65 &&
                            computer::SquareOf(q, position.paths[q][u]) == computer::SquareOf(p, path))
                            taken = true;
                if (taken) path = 1;
                position.paths[p][t] = path;
            }
        const int player = 1 + round % players;
        const int card = Cards[round % 11];
        std::vector<computer::Move> fast;
        computer::MovesIn(position, player, card, fast);
        const std::vector<computer::Move> game = computer::LegalMovesIn(position, player, card);
        ASSERT_EQ(Sorted(fast), Sorted(game)) << "round " << round << ", player " << player << ", card " << card;
        compared += static_cast<int>(game.size());
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
