// Token movement with its animation, slides, bumping and HOME.
#pragma once

void MoveTokenForward();
void MoveTokenBackward();
void SlideToken();
void SlideIfOnSlideStart();
void BumpOpponentsHere();
void SweepSlideSquare();
void RedrawPassedTokens();
void DrawTokenAtStart();     // currentToken of currentPlayer at its START spot
void ShowHomeMessage();
