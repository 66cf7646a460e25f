// The 45-card deck: the card texts, the shuffled order, the draw.
#pragma once

#include <array>
#include <string_view>

#include "rules/game_state.h"

// Nine lines per card, 1..9 (element 0 unused).
using CardText = std::array<std::string_view, 10>;

const CardText& CardTextOf(int cardIndex);   // card index 1..45
int CardValueOfIndex(int cardIndex);         // 1, 2, 3, 4, 5, 7, 8, 10, 11, 12 or 13

void ShuffleDeck();
void DrawCard();
void UpdateCardName();
