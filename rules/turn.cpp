// Placeholder until this part is built.
#include "rules/turn.h"

#include <type_traits>

void ExecuteTurn() {}
void HandleCardOne() {}
void HandleCardTwo() {}
void HandleForwardCard() {}
void HandleCardFour() {}
void ShowMovingToken() {}
