// The side panel right of the board and the token prompts built into it.
#pragma once

#include <functional>

#include "rules/game_state.h"

// A candidate test for the token scan: player, token number 1..4.
using CandidateTest = std::function<bool(int player, int token)>;

void ClearSidePanel();
void ClearPanelBody();
void DrawPanelHeader();
// The candidate scan over player's tokens: counts them into selectableCount,
// keeps the last in enteredNumber, draws them when there are more than one,
// and sets centred size 2 again. It does not make the automatic choice.
void ScanCandidateTokens(int player, const CandidateTest& test);
void DrawCandidateTokens(int player, const CandidateTest& test);
void ReadTokenNumber();
void ReadTargetTokenNumber();
void RefuseTokenNumber();
void ShowAutoSelectNotice();
void ShowSecondAutoSelectNotice();
void WaitDrawAgain();
void AskWhichToken();
