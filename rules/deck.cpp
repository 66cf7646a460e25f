// Placeholder until this part is built.
#include "rules/deck.h"

#include <type_traits>

const CardText& CardTextOf(int) { static std::remove_cvref_t<const CardText&> value{}; return value; }
int CardValueOfIndex(int) { return 0; }
void ShuffleDeck() {}
void DrawCard() {}
void UpdateCardName() {}
