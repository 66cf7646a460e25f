// The message boxes of the side panel: refusals, forfeits and warnings.
#pragma once

#include <initializer_list>
#include <string_view>

// The brown rim, the red rim and the black field of a box, without the black
// panel bar that a box draws first: BoxFrameA for the one-line boxes at
// y = 112, BoxFrameB for the two-line boxes at y = 105 and 130.
void BoxFrameA();
void BoxFrameB();
// Draws the lines in dark grey and then in yellow, and that pair once more,
// in the size and justification in force. FlashTextFinish draws them a last
// time in light cyan.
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
