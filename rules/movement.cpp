// Placeholder until this part is built.
#include "rules/movement.h"

#include <type_traits>

void MoveTokenForward() {}
void MoveTokenBackward() {}
void SlideToken() {}
void SlideIfOnSlideStart() {}
void BumpOpponentsHere() {}
void SweepSlideSquare() {}
void RedrawPassedTokens() {}
void DrawTokenAtStart() {}
void ShowHomeMessage() {}
