// The choice prompts of the 1, 2, 7 and 11.
#pragma once

void AskCardOneMove();
void AskCardTwoMove();
void AskCardSevenMove();
void AskCardElevenMove();
