// The card window and the reshuffle notice on page 1.
#pragma once

void ShowCardWindow();
void ShowDrawnCard();
void ShowReshuffleNotice();
