// Placeholder until this part is built.
#include "dialogs/card_prompts.h"

#include <type_traits>

void AskCardOneMove() {}
void AskCardTwoMove() {}
void AskCardSevenMove() {}
void AskCardElevenMove() {}
