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
