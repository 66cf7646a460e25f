// The emulated display shared by the graphics surface, the text console and
// the backends' read-back: two 640 x 350 pages of palette indices, the 80 x 25
// text screen, and which of them is showing. Internal to the platform layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::surface {

inline constexpr int Width = 640, Height = 350;
inline constexpr int Columns = 80, Rows = 25;
inline constexpr int CellWidth = 8, CellHeight = 14;

using Page = std::uint8_t[Height][Width];

struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;  // background << 4 | foreground
};

struct Display {
    // Run at start-up: the text screen is blank spaces in light grey, which
    // is not all zero bytes. The pages are left alone: the one display has
    // static storage, so they start zero without a byte in the program file
    // or a page of memory touched before it is drawn on.
    Display();
    Page pages[2];
    TextCell text[Rows][Columns];
    bool graphicsMode = false;  // the video mode: graphics pages or the text screen
    int cursorColumn = 1, cursorRow = 1;  // the text-mode cursor, screen cells
    int visualPage = 0;
    std::uint64_t version = 1;
    // Drawing calls that changed each page (shown or not), so that a saved
    // image can tell its rectangle is untouched; 0 while nothing has ever
    // been drawn on either page.
    std::uint64_t drawn[2] = {0, 0};
};

// Solid bars are painted late: the game clears a panel with a stack of
// bars, each inside the one before (a frame around a frame), and painting
// them one after another writes most of the panel several times. So a bar
// inside the last one waits, and the stack is painted row by row, each pixel
// once, as soon as anything else draws or reads a page where they lie (only
// the rows it covers, for a call that says where it draws). Stacks apart
// from each other wait each on its own.
// Coordinates are already clipped and in order; the page's count of drawing
// calls is the caller's.
void FillSolid(int page, int x1, int y1, int x2, int y2, int colour);
// Texts wait the same way, after the bars: the game writes a panel's lines
// and clears the panel again, often with nothing looking in between, and a
// bar over a waiting text takes its place. The text's pixels are places
// from its top left corner (row * Width + column), all in one colour,
// bounds on the screen, in the order of the page's memory; they must stay as
// they are until the page is next settled. False when the text cannot wait
// and is to be drawn now.
bool TextWaits(int page, int x1, int y1, int x2, int y2, const std::uint16_t* places, std::size_t count,
               int colour);

namespace detail {
extern Display display;
extern bool anythingWaiting;
void PaintWaiting();
void PaintWaitingOver(int page, int x1, int y1, int x2, int y2);
}
// Paints the bars and texts still waiting; whatever touches a page's pixels
// comes through here (or through TheDisplay, or SettleOver) first.
inline void Settle() {
    if (detail::anythingWaiting) detail::PaintWaiting();
}
// The same for a call that reads or writes a page only in the box (screen
// pixels, inclusive, corners in order): what waits elsewhere goes on waiting.
inline void SettleOver(int page, int x1, int y1, int x2, int y2) {
    if (detail::anythingWaiting) detail::PaintWaitingOver(page, x1, y1, x2, y2);
}
inline Display& TheDisplay() {
    Settle();
    return detail::display;
}
// The display for what is not the pages' pixels (the mode, the text screen,
// the cursor, the shown page): nothing waiting needs painting for that.
inline Display& DisplayState() { return detail::display; }

// Something changed on the text screen or on a page; bumps the version when
// that is what is showing. Whatever writes a page says so here.
void TextChanged();
void PageChanged(int page);
// The same, for a call that drew nothing outside the box (screen pixels,
// inclusive, corners in order).
void PageChanged(int page, int x1, int y1, int x2, int y2);

// Rectangles of the pages watched for drawing, so that a saved image can
// tell which of its rows may have changed: slots 0 .. WatchSlots - 1, one
// rectangle each. Watch starts afresh (nothing drawn yet); a page of -1 stops.
inline constexpr int WatchSlots = 5;
void Watch(int slot, int page, int x1, int y1, int x2, int y2);
// For the slot watching exactly this rectangle: a bit for each of its rows
// (from 0 at its top, bit r % 64 of word r / 64) on which anything may have
// been drawn since. None when the slot watches something else or a drawing
// call did not say where it drew.
using RowBits = std::uint64_t[(Height + 63) / 64];
const RowBits* DrawnRows(int slot, int page, int x1, int y1, int x2, int y2);
void Changed();  // the mode or the shown page changed

// Byte i of Spread[b] is bit 7 - i of b: eight pixels of a glyph's row or
// of an image's plane at once, as bytes 0 and 1 in the order of a page row.
constexpr std::array<std::uint64_t, 256> MakeSpread() {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t[b] |= std::uint64_t{1} << (8 * i);
    return t;
}
inline constexpr std::array<std::uint64_t, 256> Spread = MakeSpread();

// Draws one character of the PC set in an 8 x 14 cell of page 0, the way the
// video BIOS writes a character in graphics mode: strokes in the foreground
// colour, the rest of the cell colour 0.
void DrawCellChar(int column, int row, std::uint8_t ch, int foreground);
// Fills cells of page 0 (1-based, inclusive) with a colour.
void FillCells(int x1, int y1, int x2, int y2, int colour);
// Moves the cells of page 0 in the window up by one text row, the last row
// filled with the colour.
void ScrollCellsUp(int x1, int y1, int x2, int y2, int colour);

// Copies and fills of page rows, left to the C library: knowing such a
// size is at most a row, the compiler would otherwise expand them into
// string instructions that start slowly, several times slower on rows this
// short. (They live apart from the drawing code so that it cannot see in.)
void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n);
void FillBytes(std::uint8_t* to, int value, std::size_t n);
// n bytes at the start of each of rows rows, stride bytes apart.
void FillRows(std::uint8_t* first, std::size_t stride, std::size_t rows, int value, std::size_t n);

// Texts are plotted from a cache of their pixels; tests turn it off to
// compare with drawing them stroke by stroke.
void CacheTexts(bool on);
// Bars and the texts on them wait to be painted; tests turn it off to
// compare with painting everything at once.
void PaintLate(bool on);

// Leaves graphics for the text screen (TextMode after InitGraph).
void EnterTextMode();

}  // namespace platform::surface
