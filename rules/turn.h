// The turn executor and the handlers of the simple cards.
#pragma once

void ExecuteTurn();
void HandleCardOne();
void HandleCardTwo();
void HandleForwardCard();
void HandleCardFour();
void ShowMovingToken();
