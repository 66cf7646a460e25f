// Placeholder until this part is built.
#include "presentation/card_display.h"

#include <type_traits>

void ShowCardWindow() {}
void ShowDrawnCard() {}
void ShowReshuffleNotice() {}
