// The program's main routine and the turn loop.
#pragma once

void RunGame();
void InitPlayers();
void DrawStatusBar(int top, int bottom);
void DrawTurnPanel();
void WaitForDrawKey();
void ShowCardNameBig();
void PassTurn();
void ResetTurnFlags();
void CheckWinner();
void ShowWinner();

// When set, called at the start of every turn, before anything is drawn: the
// soak test checks the game record there. The game never sets it.
inline void (*turnStartObserver)() = nullptr;
