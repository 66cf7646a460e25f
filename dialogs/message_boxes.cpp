// Placeholder until this part is built.
#include "dialogs/message_boxes.h"

#include <type_traits>

void BoxFrameA() {}
void BoxFrameB() {}
void FlashText(std::initializer_list<FlashLine>) {}
void FlashTextFinish(std::initializer_list<FlashLine>) {}
void ShowTurnForfeited() {}
void ShowDrawAgainNotice() {}
void AskRetryAfterProblem() {}
void CheckNoMoveYet() {}
void CheckStartNotPossible() {}
void CheckOwnTokenAtTarget() {}
void CheckOvershootHome() {}
void ShowNoMoveAvailable() {}
void CheckExchangeAvailable() {}
void CheckSplitAvailable() {}
void ShowCannotDoRequest() {}
void ShowNoMoveAfterAll() {}
void ShowTryAnotherSelection() {}
void ShowWipeOutWarning() {}
