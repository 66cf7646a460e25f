// The deck takes the place of dice: 45 cards, five 1s and four of every other
// value, drawn in a shuffled order that is renewed after the 45th card.
#include "rules/deck.h"

#include <utility>

#include "platform/graphics.h"
#include "platform/random.h"
#include "presentation/board.h"
#include "presentation/card_display.h"

namespace {

// The eleven card texts as printed on the cards; the empty lines keep each
// text at its place in the card window. "sqaures" is the card's own spelling.
constexpr CardText TextOne{
    "", "", "ONE", "", "", "Must either start", "a man out or move",
    "one man forward 1 square", "", ""};
constexpr CardText TextTwo{
    "", "", "TWO", "", "", "Must either start", "a man out or move",
    "one man forward 2 squares.", "DRAW AGAIN", ""};
constexpr CardText TextThree{
    "", "", "THREE", "", "", "Must move one man", "forward 3 squares.", "", "", ""};
constexpr CardText TextFour{
    "", "", "FOUR", "", "", "Must move one man", "backwards 4 squares.", "", "", ""};
constexpr CardText TextFive{
    "", "", "FIVE", "", "", "Must move one man", "forward 5 sqaures.", "", "", ""};
constexpr CardText TextSeven{
    "", "", "SEVEN", "", "", "Must either move", "one man forward 7",
    "squares or split the move", "between any two men", ""};
constexpr CardText TextEight{
    "", "", "EIGHT", "", "", "Must move one man", "forward 8 squares.", "", "", ""};
constexpr CardText TextTen{
    "", "", "TEN", "", "", "Must either move", "one man forward 10",
    "squares or move one man", "backward 1 square.", ""};
constexpr CardText TextEleven{
    "", "ELEVEN", "", "Move one man forward 11 squares or",
    "any one of your men may change places", "with any one man of any opponent.", "",
    "Note: Forfeit move if you do not", "wish to change places and it is",
    "impossible to go forward 11 squares."};
constexpr CardText TextTwelve{
    "", "", "TWELVE", "", "", "Must move one man", "forward 12 squares.", "", "", ""};
constexpr CardText TextZabro{
    "", "ZABRO", "", "Must take one man from your start.", "Place it on any square that is",
    "occupied by any opponent and return", "that opponents man to its start.",
    "If there is no man on your start or", "no opponents man is on any square",
    "your move is forfeited."};

// Card indices by value: the last index of each range, its value, its text
// and the short name shown in the side panel.
struct CardKind {
    int lastIndex;
    int value;
    const CardText* text;
    std::string_view name;
};

constexpr CardKind CardKinds[] = {
    {5, 1, &TextOne, "1"},       {9, 2, &TextTwo, "2"},         {13, 3, &TextThree, "3"},
    {17, 4, &TextFour, "4"},     {21, 5, &TextFive, "5"},       {25, 7, &TextSeven, "7"},
    {29, 8, &TextEight, "8"},    {33, 10, &TextTen, "10"},      {37, 11, &TextEleven, "11"},
    {41, 12, &TextTwelve, "12"}, {45, 13, &TextZabro, "ZABRO"},
};

const CardKind& KindOfIndex(int cardIndex) {
    for (const CardKind& kind : CardKinds) {
        if (cardIndex <= kind.lastIndex) return kind;
    }
    return CardKinds[std::size(CardKinds) - 1];
}

}  // namespace

const CardText& CardTextOf(int cardIndex) { return *KindOfIndex(cardIndex).text; }

int CardValueOfIndex(int cardIndex) { return KindOfIndex(cardIndex).value; }

void ShuffleDeck() {
    Randomize();
    for (int i = 1; i <= DeckSize; ++i) game.deckOrder[i] = static_cast<int16>(i);
    for (int i = DeckSize; i >= 2; --i) {
        const int j = Random(i) + 1;
        std::swap(game.deckOrder[i], game.deckOrder[j]);
    }
}

void DrawCard() {
    if (game.slowMode == 1) {
        // The card window is drawn over a copy of the board on page 1.
        SetActivePage(1);
        RestoreBoardSnapshot();
    }
    game.cardsDrawn++;
    game.deckPosition++;
    if (game.deckPosition > DeckSize) game.deckPosition = 1;
    if (game.cardsDrawn > DeckSize) {
        ShuffleDeck();
        game.cardsDrawn = 1;
        ShowReshuffleNotice();
    }
    game.drawnCard = game.deckOrder[game.deckPosition];
    const CardText& text = CardTextOf(game.drawnCard);
    for (int k = 1; k <= 9; ++k) game.cardLines[k] = text[k];
    game.cardValue = static_cast<int16>(CardValueOfIndex(game.drawnCard));
    if (game.slowMode == 1) ShowDrawnCard();
    UpdateCardName();
}

void UpdateCardName() {
    for (const CardKind& kind : CardKinds) {
        if (kind.value == game.cardValue) {
            game.cardName = kind.name;
            return;
        }
    }
}
