/*
 * Draws bars and text through the graphics library's current settings, which stay in force
 * afterwards. A bar sets its own fill and a text its own colour, but style and justification are
 * whatever was set last, so call Triplex and Centred or LeftAligned first.
 */
#include "presentation/drawing.h"

#include "platform/graphics.h"
#include "presentation/scaling.h"

void DesignBar(int colour, int x1, int y1, int x2, int y2) {
    SetFillStyle(SolidFill, colour);
    Bar(ScaleX(x1), ScaleY(y1), ScaleX(x2), ScaleY(y2));
}

void ScreenBar(int colour, int x1, int y1, int x2, int y2) {
    SetFillStyle(SolidFill, colour);
    Bar(x1, y1, x2, y2);
}

void Triplex(int size) { SetTextStyle(TriplexFont, HorizDir, size); }
void Centred() { SetTextJustify(CenterText, CenterText); }
void LeftAligned() { SetTextJustify(LeftText, CenterText); }

void PanelText(int colour, int x, int y, std::string_view text) {
    SetColor(colour);
    OutTextXY(x, y, text);
}

void PanelLines(std::initializer_list<PanelLine> lines) {
    for (const PanelLine& line : lines) PanelText(line.colour, line.x, line.y, line.text);
}
