// The message boxes of the side panel: refusals, forfeits and warnings.
#pragma once

#include <initializer_list>
#include <string_view>

void BoxFrameA();
void BoxFrameB();
// Draws the lines dark grey then yellow, twice. FlashTextFinish draws them a
// last time in light cyan.
struct FlashLine {
    int x, y;
    std::string_view text;
};
void FlashText(std::initializer_list<FlashLine> lines);
void FlashTextFinish(std::initializer_list<FlashLine> lines);

void ShowTurnForfeited();
void ShowDrawAgainNotice();
void AskRetryAfterProblem();
void CheckNoMoveYet();
void CheckStartNotPossible();
void CheckOwnTokenAtTarget();
void CheckOvershootHome();
void ShowNoMoveAvailable();
void CheckExchangeAvailable();
void CheckSplitAvailable();
void ShowCannotDoRequest();
void ShowNoMoveAfterAll();
void ShowTryAnotherSelection();
void ShowWipeOutWarning();
