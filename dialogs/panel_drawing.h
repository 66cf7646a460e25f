// Drawing shorthands of the dialogs (for the files of this folder only):
// bars in design units or in pixels, solid fill; text in the Triplex font.
#pragma once

#include <initializer_list>
#include <string_view>

// In a namespace of their own: other folders keep private helpers of the
// same names.
namespace panel {

void DesignBar(int colour, int x1, int y1, int x2, int y2);
void ScreenBar(int colour, int x1, int y1, int x2, int y2);
void Triplex(int size);
void Centred();        // justification centre / centre
void LeftAligned();    // justification left / centre
void PanelText(int colour, int x, int y, std::string_view text);
struct PanelLine {
    int colour, x, y;
    std::string_view text;
};
void PanelLines(std::initializer_list<PanelLine> lines);
// The current player's displayName in the player's colour, Triplex 3,
// centred at (502, y).
void NameLine(int y);

}  // namespace panel
