// Placeholder until this part is built.
#include "frontend/function_keys.h"

#include <type_traits>

void PollFunctionKeys() {}
void DrawFunctionKeyLabel(int, int, int, int, int, int, std::string_view) {}
void ConfirmQuit() {}
void ShowInstructions() {}
