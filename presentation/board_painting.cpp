// The board picture: our own drawing of the board, painted into a 369 x 286
// array of palette indices from the board's pixel geometry and packed as an
// ImageBuffer, ready for PutImage at (0,0). It is painted when the program
// is built (tools/boardgen) and carried as data.
//
// Everything here is in pixels of the 640 x 350 screen. The token spots that
// LocateSquare computes must land on the cells drawn here; the board tests
// check every one of them against this picture.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/graphics.h"
#include "presentation/board_painting.h"

namespace {

constexpr int PictureWidth = 369, PictureHeight = 286;

struct Box {
    int x1, y1, x2, y2;   // inclusive
};

constexpr Box Grow(Box b, int n) { return {b.x1 - n, b.y1 - n, b.x2 + n, b.y2 + n}; }

// --- Geometry ---------------------------------------------------------------

// The white cell of a ring slot (0..59, clockwise from the top-left corner).
// Rows: corners x 10..29 / 339..358, cell k = 1..14 at x 9+22k..29+22k.
// Columns: x 10..28 / 340..358, cell k = 1..14 from the top at y 7+17k..22+17k.
constexpr Box CellBox(int slot) {
    constexpr int Top1 = 8, Top2 = 21, Bottom1 = 263, Bottom2 = 277;
    if (slot == 0) return {10, Top1, 29, Top2};
    if (slot < 15) return {9 + 22 * slot, Top1, 29 + 22 * slot, Top2};
    if (slot == 15) return {339, Top1, 358, Top2};
    if (slot < 30) return {340, 7 + 17 * (slot - 15), 358, 22 + 17 * (slot - 15)};
    if (slot == 30) return {339, Bottom1, 358, Bottom2};
    if (slot < 45) return {9 + 22 * (45 - slot), Bottom1, 29 + 22 * (45 - slot), Bottom2};
    if (slot == 45) return {10, Bottom1, 29, Bottom2};
    return {10, 7 + 17 * (60 - slot), 28, 22 + 17 * (60 - slot)};
}

constexpr bool OnRow(int slot) { return slot <= 15 || (slot >= 30 && slot <= 45); }

constexpr Box Field{32, 25, 336, 259};
constexpr Box CentreLabel{132, 130, 236, 154};
constexpr Box CentreText{136, 133, 232, 151};

// Each side's colour, in the order top, right, bottom, left (players 1..4).
constexpr std::array<int, 5> QuadrantColour{0, Yellow, Green, LightRed, LightBlue};

struct Slide {
    int first, last;   // ring slots, clockwise
    int owner;
};
constexpr std::array<Slide, 8> Slides{{
    {1, 4, 1}, {9, 13, 1}, {16, 19, 2}, {24, 28, 2},
    {31, 34, 3}, {39, 43, 3}, {46, 49, 4}, {54, 58, 4},
}};
// The third cell of every side's first slide.
constexpr std::array<int, 4> DiamondSlots{3, 18, 33, 48};

// Safety-zone cells of players 1..4, positions 61..65: each cell's fill is
// exactly the token area there, so a token in the zone covers only its fill.
constexpr Box ZoneCell(int player, int k) {
    switch (player) {
        case 1: return {58, 26 + 17 * k, 70, 35 + 17 * k};
        case 2: return {322 - 22 * k, 44, 334 - 22 * k, 53};
        case 3: return {300, 249 - 17 * k, 312, 258 - 17 * k};
        default: return {34 + 22 * k, 232, 46 + 22 * k, 241};
    }
}
// The blue strip under each zone, from the track to its HOME box.
constexpr std::array<Box, 5> ZoneStrip{{
    {}, {54, 25, 74, 111}, {223, 40, 336, 57}, {296, 173, 316, 259}, {32, 228, 145, 245},
}};

// Fill areas of the START and HOME boxes; every token spot lies inside.
constexpr std::array<Box, 5> StartFill{{
    {}, {90, 31, 124, 57}, {294, 69, 328, 96}, {244, 227, 278, 254}, {40, 189, 74, 215},
}};
constexpr std::array<Box, 5> HomeFill{{
    {}, {46, 116, 80, 142}, {184, 35, 218, 62}, {288, 142, 322, 168}, {150, 223, 184, 249},
}};

// "ZABRO!" as stroked letters on a grid 11 wide and 15 high.
struct Stroke {
    int x1, y1, x2, y2;
};
struct Glyph {
    int width;   // grid columns used, before the pen's own width
    std::array<Stroke, 10> strokes;
    int count;
};
constexpr std::array<Glyph, 6> LabelGlyphs{{
    {10, {{{0, 0, 10, 0}, {10, 0, 0, 14}, {0, 14, 10, 14}}}, 3},                          // Z
    {10, {{{0, 14, 5, 0}, {5, 0, 10, 14}, {2, 9, 8, 9}}}, 3},                             // A
    {10, {{{0, 0, 0, 14}, {0, 0, 7, 0}, {7, 0, 9, 2}, {9, 2, 9, 5}, {9, 5, 7, 7},
          {0, 7, 7, 7}, {7, 7, 10, 9}, {10, 9, 10, 12}, {10, 12, 8, 14}, {8, 14, 0, 14}}},
     10},                                                                                  // B
    {10, {{{0, 0, 0, 14}, {0, 0, 8, 0}, {8, 0, 10, 2}, {10, 2, 10, 5}, {10, 5, 8, 7},
          {8, 7, 0, 7}, {5, 7, 10, 14}}},
     7},                                                                                   // R
    {10, {{{3, 0, 7, 0}, {7, 0, 10, 3}, {10, 3, 10, 11}, {10, 11, 7, 14}, {7, 14, 3, 14},
          {3, 14, 0, 11}, {0, 11, 0, 3}, {0, 3, 3, 0}}},
     8},                                                                                   // O
    {0, {{{0, 0, 0, 10}, {0, 13, 0, 14}}}, 2},                                             // !
}};
constexpr int LetterGap = 4;
constexpr int PenWidth = 2;   // strokes two pixels wide: EGA pixels are tall

// --- Painting ---------------------------------------------------------------

class Canvas {
public:
    Canvas() = default;   // all Black, which is 0

    void ClipTo(Box clip) { clip_ = clip; }
    void NoClip() { clip_ = {0, 0, PictureWidth - 1, PictureHeight - 1}; }

    void Dot(int x, int y, int colour) {
        if (x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2) return;
        pixels_[y * PictureWidth + x] = static_cast<std::uint8_t>(colour);
    }

    void Fill(Box b, int colour) {
        const int x1 = std::max(b.x1, clip_.x1), x2 = std::min(b.x2, clip_.x2);
        for (int y = std::max(b.y1, clip_.y1); y <= std::min(b.y2, clip_.y2); ++y)
            for (int x = x1; x <= x2; ++x) pixels_[y * PictureWidth + x] = static_cast<std::uint8_t>(colour);
    }

    // A line PenWidth pixels wide across.
    void Line(int x1, int y1, int x2, int y2, int colour) {
        const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
        const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            for (int w = 0; w < PenWidth; ++w) Dot(x1 + w, y1, colour);
            if (x1 == x2 && y1 == y2) break;
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x1 += sx; }
            if (e2 <= dx) { err += dx; y1 += sy; }
        }
    }

    std::vector<std::uint8_t> Pack() const {
        constexpr int Strip = (PictureWidth + 7) / 8;
        std::vector<std::uint8_t> image(4 + PictureHeight * 4 * Strip, 0);
        image[0] = (PictureWidth - 1) & 0xFF;
        image[1] = (PictureWidth - 1) >> 8;
        image[2] = (PictureHeight - 1) & 0xFF;
        image[3] = (PictureHeight - 1) >> 8;
        for (int y = 0; y < PictureHeight; ++y) {
            const std::uint8_t* row = &pixels_[y * PictureWidth];
            for (int g = 0; g < Strip; ++g) {
                // Eight pixels at a time, the last group padded with 0.
                std::uint64_t eight = 0;
                for (int i = 0; i < 8 && 8 * g + i < PictureWidth; ++i)
                    eight |= std::uint64_t{row[8 * g + i]} << (8 * (7 - i));
                for (int plane = 0; plane < 4; ++plane) {
                    const int bit = 3 - plane;   // intensity, red, green, blue
                    // Bit `bit` of each pixel, the first pixel highest.
                    std::uint64_t bits = (eight >> bit) & 0x0101010101010101ull;
                    bits |= bits >> 7;
                    bits |= bits >> 14;
                    bits |= bits >> 28;
                    image[4 + (y * 4 + plane) * Strip + g] = static_cast<std::uint8_t>(bits);
                }
            }
        }
        return image;
    }

private:
    std::array<std::uint8_t, PictureWidth * PictureHeight> pixels_{};
    Box clip_{0, 0, PictureWidth - 1, PictureHeight - 1};
};

// Brown edge, light grey line, white line, then the black under the track.
void PaintFrame(Canvas& c) {
    c.Fill({0, 0, 368, 285}, Brown);
    c.Fill({3, 2, 365, 283}, LightGray);
    c.Fill({5, 3, 363, 282}, White);
    c.Fill({7, 5, 361, 280}, Black);
}

// White cells on black: the black left between them is the 1-pixel lines and
// the 3-pixel line towards the field.
void PaintTrack(Canvas& c) {
    for (int slot = 0; slot < 60; ++slot) c.Fill(CellBox(slot), White);
    c.Fill(Field, Cyan);
}

// A dotted diamond across the middle of a cell; the slide bar is drawn over
// its waist afterwards, so it shows on both sides of the bar.
void PaintDiamond(Canvas& c, int slot, int colour) {
    const Box cell = CellBox(slot);
    const int cx = (cell.x1 + cell.x2) / 2, cy = (cell.y1 + cell.y2) / 2;
    const int rx = 8, ry = OnRow(slot) ? 6 : 7;
    for (int y = cell.y1; y <= cell.y2; ++y)
        for (int x = cell.x1; x <= cell.x2; ++x) {
            const int dx = std::abs(x - cx), dy = std::abs(y - cy);
            if (dx * ry + dy * rx <= rx * ry && (x + y) % 2 == 0) c.Dot(x, y, colour);
        }
}

// Start mark across the first cell, a 4-pixel bar along the middle of the
// cells, a square knob on the last cell; everything outlined in black.
void PaintSlide(Canvas& c, const Slide& slide) {
    const int colour = QuadrantColour[slide.owner];
    const Box first = CellBox(slide.first), last = CellBox(slide.last);
    Box bar{}, mark{}, knob{};
    if (OnRow(slide.first)) {
        const int cy = (first.y1 + first.y2) / 2;
        const bool rightwards = last.x1 > first.x1;
        const int markX = rightwards ? first.x1 + 4 : first.x2 - 7;
        const int knobX = (last.x1 + last.x2) / 2;
        mark = {markX, first.y1 + 2, markX + 3, first.y2 - 2};
        bar = {std::min(markX, knobX), cy - 1, std::max(markX + 3, knobX), cy + 2};
        knob = {knobX - 5, cy - 3, knobX + 5, cy + 4};
    } else {
        const int cx = (first.x1 + first.x2) / 2;
        const bool downwards = last.y1 > first.y1;
        const int markY = downwards ? first.y1 + 3 : first.y2 - 5;
        const int knobY = (last.y1 + last.y2) / 2;
        mark = {first.x1 + 2, markY, first.x2 - 2, markY + 2};
        bar = {cx - 2, std::min(markY, knobY), cx + 1, std::max(markY + 2, knobY)};
        knob = {cx - 6, knobY - 4, cx + 5, knobY + 4};
    }
    for (Box b : {bar, mark, knob}) c.Fill(Grow(b, 1), Black);
    c.Fill(bar, colour);
    c.Fill(mark, colour);
    c.Fill(Grow(knob, -1), colour);
}

// Blue strip from the track to HOME, five framed cells on it. Drawn inside
// the field only, so the cells next to the track merge into its black line.
void PaintSafetyZone(Canvas& c, int player) {
    c.ClipTo(Field);
    c.Fill(ZoneStrip[player], Blue);
    for (int k = 0; k < 5; ++k) {
        const Box cell = ZoneCell(player, k);
        c.Fill(Grow(cell, 2), LightGray);
        c.Fill(Grow(cell, 1), Black);
        c.Fill(cell, QuadrantColour[player]);
    }
    c.NoClip();
}

void PaintBox(Canvas& c, Box fill, int frame, int colour) {
    c.Fill(Grow(fill, 4), Blue);
    c.Fill(Grow(fill, 2), frame);
    c.Fill(Grow(fill, 1), Black);
    c.Fill(fill, colour);
}

void PaintCentreLabel(Canvas& c) {
    c.Fill(CentreLabel, LightGreen);
    c.Fill({134, 132, 234, 152}, LightBlue);
    c.Fill(CentreText, Black);

    int width = 0;
    for (const Glyph& g : LabelGlyphs) width += g.width + PenWidth + LetterGap;
    width -= LetterGap;
    int x = CentreText.x1 + (CentreText.x2 - CentreText.x1 + 1 - width) / 2;
    const int y = CentreText.y1 + 2;
    for (const Glyph& g : LabelGlyphs) {
        for (int i = 0; i < g.count; ++i) {
            const Stroke& s = g.strokes[i];
            c.Line(x + s.x1, y + s.y1, x + s.x2, y + s.y2, LightGray);
        }
        x += g.width + PenWidth + LetterGap;
    }
}

}  // namespace

std::vector<std::uint8_t> PaintBoardPicture() {
    auto canvas = std::make_unique<Canvas>();
    Canvas& c = *canvas;
    PaintFrame(c);
    PaintTrack(c);
    for (const int slot : DiamondSlots) {
        const auto slide = std::find_if(Slides.begin(), Slides.end(), [slot](const Slide& s) {
            return s.first <= slot && slot <= s.last;
        });
        PaintDiamond(c, slot, QuadrantColour[slide->owner]);
    }
    for (const Slide& slide : Slides) PaintSlide(c, slide);
    for (int player = 1; player <= 4; ++player) {
        PaintSafetyZone(c, player);
        PaintBox(c, StartFill[player], LightGray, QuadrantColour[player]);
        PaintBox(c, HomeFill[player], White, QuadrantColour[player]);
    }
    PaintCentreLabel(c);
    return c.Pack();
}
