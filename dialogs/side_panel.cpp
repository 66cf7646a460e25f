// Placeholder until this part is built.
#include "dialogs/side_panel.h"

#include <type_traits>

void ClearSidePanel() {}
void ClearPanelBody() {}
void DrawPanelHeader() {}
void ScanCandidateTokens(int, const CandidateTest&) {}
void DrawCandidateTokens(int, const CandidateTest&) {}
void ReadTokenNumber() {}
void ReadTargetTokenNumber() {}
void RefuseTokenNumber() {}
void ShowAutoSelectNotice() {}
void ShowSecondAutoSelectNotice() {}
void WaitDrawAgain() {}
void AskWhichToken() {}
