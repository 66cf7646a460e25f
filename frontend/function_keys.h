// The function keys of the draw wait, the instructions and the quit question.
#pragma once

#include <string_view>

void PollFunctionKeys();
void DrawFunctionKeyLabel(int x1, int y1, int x2, int y2, int centreX, int centreY,
                          std::string_view text);
void ConfirmQuit();
void ShowInstructions();
