// Placeholder until this part is built.
#include "rules/game_loop.h"

#include <type_traits>

void RunGame() {}
void InitPlayers() {}
void DrawStatusBar(int, int) {}
void DrawTurnPanel() {}
void WaitForDrawKey() {}
void ShowCardNameBig() {}
void PassTurn() {}
void ResetTurnFlags() {}
void CheckWinner() {}
void ShowWinner() {}
