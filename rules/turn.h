// The turn executor and the handlers of the simple cards.
#pragma once

void ExecuteTurn();
void HandleCardOne();
void HandleCardTwo();
void HandleForwardCard();
void HandleCardFour();
void ShowMovingToken();
// After the token of a 3, 4, 5, 8 or 12 is chosen: names it in the panel,
// with the automatic-choice notice when it was the only one.
void AnnounceMovingToken();
