// The side panel right of the board and the token prompts built into it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "presentation/drawing.h"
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
// Picture at design (15t + 211, 135) and label at (30t + 425, 230) of every
// passing token, in that player's colour, Triplex 1, left-aligned.
void DrawCandidateTokens(int player, const CandidateTest& test);
void ReadTokenNumber();
// The same, saying which numbers the question takes: a bit for each token.
void ReadTokenNumber(std::uint8_t tokens);
void ReadTargetTokenNumber();
void RefuseTokenNumber();
void ShowAutoSelectNotice();
void ShowSecondAutoSelectNotice();
void WaitDrawAgain();
void AskWhichToken();

// --- Shared pieces of the dialogs ---------------------------------------

// The automatic choice after a scan of the current player's tokens: with
// exactly one candidate, currentToken := it, selectableCount := 0,
// autoSelected := 1, and true is returned.
bool ChooseOnlyCandidate();
// The token loop of every token question: ReadTokenNumber until the number
// passes accept(currentPlayer, number), refusing the others with
// RefuseTokenNumber. The number is left in enteredNumber.
void ReadTokenNumberUntil(const CandidateTest& accept);
// One key of a prompt: read into lastKey, upper-cased, and returned. Both
// bytes of an extended key (0, then its scan code) come back as 0, which no
// prompt accepts, so a function key is ignored like any other stray key.
char ReadPromptKey();

// The current player's displayName in the player's colour, Triplex 3,
// centred at (502, y).
void NameLine(int y);
