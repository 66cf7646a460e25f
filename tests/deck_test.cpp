// The card table, the shuffle and the draw with its wrap-around.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "presentation/board.h"
#include "rules/deck.h"
#include "rules/game_state.h"

namespace {

// One run of deck indices, both ends included, that share a value. titleLine is the row of the
// card text that holds the title: 1 for ELEVEN and ZABRO, 2 for the others.
struct CardCase {
    int firstIndex, lastIndex, value;
    const char* name;
    int titleLine;
    const char* title;
};

// The ranges join without a gap from 1 to 45: five 1s and four of each of the ten other values.
// There is no 6 and no 9. A change to the table in the rules must be made here as well.
constexpr CardCase CardCases[] = {
    {1, 5, 1, "1", 2, "ONE"},         {6, 9, 2, "2", 2, "TWO"},
    {10, 13, 3, "3", 2, "THREE"},     {14, 17, 4, "4", 2, "FOUR"},
    {18, 21, 5, "5", 2, "FIVE"},      {22, 25, 7, "7", 2, "SEVEN"},
    {26, 29, 8, "8", 2, "EIGHT"},     {30, 33, 10, "10", 2, "TEN"},
    {34, 37, 11, "11", 1, "ELEVEN"},  {38, 41, 12, "12", 2, "TWELVE"},
    {42, 45, 13, "ZABRO", 1, "ZABRO"},
};

TEST(Deck, EveryIndexRangeHasItsValueTitleAndName) {
    for (const auto& c : CardCases) {
        for (int index = c.firstIndex; index <= c.lastIndex; ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(CardValueOfIndex(index), c.value);
            EXPECT_EQ(CardTextOf(index)[c.titleLine], c.title);
            game.cardValue = static_cast<int16>(c.value);
            // A name no card has, so that a call that left cardName alone cannot pass on the name
            // from the previous index.
            game.cardName = "?";
            UpdateCardName();
            EXPECT_EQ(game.cardName.view(), c.name);
        }
    }
    // No card has the value 6, and for such a value the name must stay as it was.
    game.cardValue = 6;
    game.cardName = "kept";
    UpdateCardName();
    EXPECT_EQ(game.cardName.view(), "kept");
}

// A few whole texts, spelling and empty lines included: the card window
// prints line i on row i.
TEST(Deck, CardTextsAreTheCardsOwn) {
    const CardText& five = CardTextOf(18);
    EXPECT_EQ(five[5], "Must move one man");
    EXPECT_EQ(five[6], "forward 5 sqaures.");
    // The title is on row 2 and the text on rows 5 and 6; these are the remaining six of the nine
    // rows, which must be empty and not missing or shifted.
    for (int k : {1, 3, 4, 7, 8, 9}) EXPECT_EQ(five[k], "") << k;

    const CardText& two = CardTextOf(9);
    EXPECT_EQ(two[7], "one man forward 2 squares.");
    EXPECT_EQ(two[8], "DRAW AGAIN");

    const CardText& eleven = CardTextOf(34);
    EXPECT_EQ(eleven[3], "Move one man forward 11 squares or");
    EXPECT_EQ(eleven[4], "any one of your men may change places");
    EXPECT_EQ(eleven[5], "with any one man of any opponent.");
    EXPECT_EQ(eleven[6], "");
    EXPECT_EQ(eleven[9], "impossible to go forward 11 squares.");

    const CardText& zabro = CardTextOf(45);
    EXPECT_EQ(zabro[3], "Must take one man from your start.");
    EXPECT_EQ(zabro[6], "that opponents man to its start.");
    EXPECT_EQ(zabro[9], "your move is forfeited.");

    EXPECT_EQ(CardTextOf(1)[7], "one man forward 1 square");
    EXPECT_EQ(CardTextOf(14)[6], "backwards 4 squares.");
    EXPECT_EQ(CardTextOf(30)[8], "backward 1 square.");
    EXPECT_EQ(CardTextOf(22)[8], "between any two men");
    for (int index = 1; index <= 45; ++index) {
        for (int k = 1; k <= 9; ++k) EXPECT_LE(CardTextOf(index)[k].size(), 40u);
    }
}

class DeckDraw : public testing::Test {
protected:
    void SetUp() override {
        game = GameState{};
        // In slow mode a draw opens the card window and waits for a key, and this fixture supplies
        // none.
        game.slowMode = 0;
        game.deckPosition = 0;
        game.cardValue = 0;
        ShuffleDeck();
        // Set after the shuffle, so that the first draw counts as 1 together with deckPosition.
        game.cardsDrawn = 0;
    }
};

TEST_F(DeckDraw, ShuffleGivesAPermutation) {
    // Slot 0 of deckOrder is unused, as positions count from 1. A set drops duplicates, so 45
    // entries with smallest 1 and largest 45 can only be every index once.
    std::set<int> indices(game.deckOrder.begin() + 1, game.deckOrder.end());
    EXPECT_EQ(indices.size(), 45u);
    EXPECT_EQ(*indices.begin(), 1);
    EXPECT_EQ(*indices.rbegin(), 45);
}

TEST_F(DeckDraw, FirstFortyFifthAndFortySixthDraws) {
    // A copy taken before the first draw: the draws are checked against it, and comparing it again
    // after the 45th shows that the order has not been touched.
    const auto firstOrder = game.deckOrder;

    DrawCard();
    EXPECT_EQ(game.deckPosition, 1);
    EXPECT_EQ(game.cardsDrawn, 1);
    EXPECT_EQ(game.drawnCard, firstOrder[1]);
    EXPECT_EQ(game.cardValue, CardValueOfIndex(firstOrder[1]));
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(game.cardLines[k].view(), CardTextOf(firstOrder[1])[k]);

    // Starts with the card already drawn, so the loop adds the other 44. Reducing it to a set
    // afterwards would lose a card for every repeat.
    std::multiset<int> pass{game.drawnCard};
    for (int draw = 2; draw <= 45; ++draw) {
        DrawCard();
        EXPECT_EQ(game.deckPosition, draw);
        EXPECT_EQ(game.cardsDrawn, draw);
        pass.insert(game.drawnCard);
    }
    EXPECT_EQ(game.drawnCard, firstOrder[45]);
    EXPECT_EQ(game.deckOrder, firstOrder);   // no reshuffle yet
    EXPECT_EQ(std::set<int>(pass.begin(), pass.end()).size(), 45u);

    DrawCard();
    EXPECT_EQ(game.deckPosition, 1);
    EXPECT_EQ(game.cardsDrawn, 1);
    // Compared with the order as it is now and not required to differ from firstOrder[1], since a
    // new shuffle may by chance put the same card first.
    EXPECT_EQ(game.drawnCard, game.deckOrder[1]);
}

// Over several passes every index comes up once per pass: five 1s and four
// of every other value.
TEST_F(DeckDraw, EveryPassDrawsEachCardOnce) {
    // Three passes cross the end of the deck twice, at the 46th and the 91st draw.
    for (int passNumber = 1; passNumber <= 3; ++passNumber) {
        // Both containers are new in each pass, because a card may come again in the next pass but
        // not within one; insert reports false for an index already seen.
        std::set<int> seen;
        std::map<int, int> values;
        for (int draw = 1; draw <= 45; ++draw) {
            DrawCard();
            EXPECT_TRUE(seen.insert(game.drawnCard).second) << "pass " << passNumber;
            values[game.cardValue]++;
            // The two counters rise together and both go back to 1 at a reshuffle, so they agree
            // after every draw.
            EXPECT_EQ(game.cardsDrawn, game.deckPosition);
        }
        EXPECT_EQ(seen.size(), 45u);
        EXPECT_EQ(values[1], 5);
        for (int v : {2, 3, 4, 5, 7, 8, 10, 11, 12, 13}) EXPECT_EQ(values[v], 4) << v;
    }
}

}  // namespace

// The draw as the players see it: the reshuffle notice after the 45th card
// whatever the mode, and in slow mode the card window over the board on
// page 1, closed by a key.
namespace {

class DeckOnScreen : public testing::Test {
protected:
    // keys is the script a person would type, and deck stacks the draws as card indices separated
    // by commas. Graphics are opened inside the new session, so that the drawing is traced there.
    void Start(const std::string& keys, const std::string& deck, int slowMode) {
        // Assigning alone would build the new session while the old one still existed; the old one
        // has to end first.
        session.reset();
        session = std::make_unique<platform::headless::Session>(
            platform::headless::SessionOptions{keys, 5u, deck});
        int driver = Detect, mode = 0;
        RegisterBGIdriver(BuiltInEgaVgaDriver());
        RegisterBGIfont(BuiltInTriplexFont());
        InitGraph(driver, mode, "");
        // As the game loop leaves them before every draw.
        SetTextStyle(DefaultFont, HorizDir, 1);
        // Default font, size 1, centred both ways: the "0 1 1 1" in the text lines expected below.
        SetTextJustify(CenterText, CenterText);
        game = GameState{};
        game.slowMode = static_cast<byte>(slowMode);
        SaveBoardSnapshot();
        ShuffleDeck();
        game.cardsDrawn = 0;
    }

    // Trace lines since the last call.
    std::vector<std::string> NewEvents() {
        // seen holds how many lines earlier calls have handed out. The first call therefore also
        // returns what Start traced, and a test calls this once before the step it wants to look
        // at alone.
        auto events = session->Events();
        std::vector<std::string> fresh(events.begin() + static_cast<long>(seen), events.end());
        seen = events.size();
        return fresh;
    }

    static int Count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    std::unique_ptr<platform::headless::Session> session;
    std::size_t seen = 0;
};

// Whole trace lines, compared character by character: page 1, x, y, font, size, the two
// justifications, colour 14 (yellow) and the string. Moving or recolouring the text in the rules
// changes them.
const std::string Notice = "text 1 320 170 0 1 1 1 14 \"ReShuffling the Deck.\"";
const std::string CardWindow = "text 1 320 70 0 1 1 1 14 \"THE CARD YOU HAVE DRAWN IS:\"";

// The second pass is stacked too, so the 46th draw shows that the deck was
// shuffled anew rather than gone round again.
TEST_F(DeckOnScreen, TheFortySixthDrawReshufflesWithItsNotice) {
    std::string deck;
    // The first pass runs from 45 down to 1, so its last draw is index 1. The 46th must then be 7,
    // the first card of the second pass; going round the old order again would give 45.
    for (int i = 45; i >= 1; --i) deck += std::to_string(i) + ",";
    deck += "7,8";
    Start("", deck, 0);
    for (int draw = 1; draw <= 45; ++draw) DrawCard();
    EXPECT_EQ(game.drawnCard, 1);
    // Also uses up the lines of the first 45 draws, so that the next call returns those of the
    // 46th alone.
    EXPECT_EQ(Count(NewEvents(), Notice), 0);

    const double before = session->Now();
    DrawCard();
    const auto events = NewEvents();
    EXPECT_EQ(Count(events, Notice), 1);
    EXPECT_EQ(Count(events, CardWindow), 0);   // fast mode
    // The notice stays for 3000 ms of the session's virtual time; the test itself does not wait
    // that long.
    EXPECT_EQ(session->Now() - before, 3000);
    EXPECT_EQ(game.drawnCard, 7);
    // Index 7 lies in the range 6 to 9, whose value is 2: the index drawn and the card's value are
    // different numbers.
    EXPECT_EQ(game.cardValue, 2);
    EXPECT_EQ(game.deckPosition, 1);
    EXPECT_EQ(game.cardsDrawn, 1);
    EXPECT_EQ(game.cardPanelValid, 0);
    DrawCard();
    EXPECT_EQ(game.drawnCard, 8);
}

TEST_F(DeckOnScreen, SlowModeShowsTheCardOverTheBoardUntilAKey) {
    // Index 38 is the first TWELVE, and k is the key that closes the window, traced as its
    // character code 107.
    Start("k", "38", 1);
    DrawCard();
    const auto events = NewEvents();
    const std::vector<std::string> expected = {
        "active 1", "put 1 0 0 369 286 0", CardWindow,
        "text 1 320 120 0 1 1 1 15 \"TWELVE\"", "text 1 320 180 0 1 1 1 15 \"forward 12 squares.\"",
        "visual 1", "key 107"};
    // Each search starts from the last match, so the lines must come in this order while others
    // may stand between them. The page is thus shown after the card is drawn on it and before the
    // key is read.
    auto at = events.begin();
    for (const auto& line : expected) {
        at = std::find(at, events.end(), line);
        // Stops at the first line that is absent and names it; searching on from the end would
        // report all the later ones as well.
        ASSERT_TRUE(at != events.end()) << line;
    }
    // The key that closes the window is kept in lastKey, where code after the draw can see it.
    EXPECT_EQ(game.lastKey, 'k');
    EXPECT_EQ(game.cardName.view(), "12");
    EXPECT_EQ(Count(events, Notice), 0);
}

}  // namespace
