// Drawing shorthands shared by every screen of the game: solid bars in design
// units or in pixels, and text in a colour with the current style.
#pragma once

#include <initializer_list>
#include <string_view>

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
