// The emulated display: its state, the character cells that console writes
// draw on page 0 in graphics mode, and the read-back for the backends.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/surface.h"

namespace platform::surface {

Display::Display() {}   // the members' own initialisers, but for the pages

Display detail::display;
using detail::display;

void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) { std::memcpy(to, from, n); }
void FillBytes(std::uint8_t* to, int value, std::size_t n) { std::memset(to, value, n); }
void FillRows(std::uint8_t* first, std::size_t stride, std::size_t rows, int value, std::size_t n) {
    for (std::size_t r = 0; r < rows; ++r) std::memset(first + r * stride, value, n);
}

// The waiting bars: each inside the one before it, all on one page.
struct SolidBar {
    int x1, y1, x2, y2, colour;
    bool Inside(const SolidBar& other) const {
        return x1 >= other.x1 && x2 <= other.x2 && y1 >= other.y1 && y2 <= other.y2;
    }
    bool Apart(const SolidBar& other) const {
        return x2 < other.x1 || other.x2 < x1 || y2 < other.y1 || other.y2 < y1;
    }
};
constexpr std::size_t MostWaitingBars = 16;
SolidBar waiting[MostWaitingBars];
std::size_t waitingBars = 0;
int waitingPage = 0;
bool detail::anythingWaiting = false;

// Texts wait too, in order after the bars (if any), on the same page.
struct WaitingText {
    SolidBar box;   // its bounds, and its colour
    const std::uint16_t* places;
    std::size_t count;
};
constexpr std::size_t MostWaitingTexts = 32;
WaitingText waitingTexts[MostWaitingTexts];
std::size_t textsWaiting = 0;
void PaintStack();

void detail::PaintWaiting() {
    anythingWaiting = false;
    if (waitingBars > 0) PaintStack();
    waitingBars = 0;
    for (std::size_t t = 0; t < textsWaiting; ++t) {
        const WaitingText& text = waitingTexts[t];
        std::uint8_t* corner = &display.pages[waitingPage][text.box.y1][text.box.x1];
        const auto colour = static_cast<std::uint8_t>(text.box.colour);
        for (std::size_t i = 0; i < text.count; ++i) corner[text.places[i]] = colour;
    }
    textsWaiting = 0;
}

void detail::PaintWaitingOver(int page, int x1, int y1, int x2, int y2) {
    if (page != waitingPage) return;
    const SolidBar box{x1, y1, x2, y2, 0};
    // The first bar holds the others.
    bool apart = waitingBars == 0 || box.Apart(waiting[0]);
    for (std::size_t t = 0; t < textsWaiting && apart; ++t) apart = box.Apart(waitingTexts[t].box);
    if (!apart) PaintWaiting();
}

bool paintLate = true;

void PaintLate(bool on) {
    Settle();
    paintLate = on;
}

bool TextWaits(int page, int x1, int y1, int x2, int y2, const std::uint16_t* places, std::size_t count, int colour) {
    if (!paintLate || textsWaiting == MostWaitingTexts) return false;
    if (detail::anythingWaiting && page != waitingPage) return false;
    const SolidBar box{x1, y1, x2, y2, colour & 15};
    waitingPage = page;
    waitingTexts[textsWaiting++] = {box, places, count};
    detail::anythingWaiting = true;
    return true;
}

// The stack of bars, each inside the one before.
void PaintStack() {
    const SolidBar& outer = waiting[0];
    const auto width = static_cast<std::size_t>(outer.x2 - outer.x1 + 1);
    if (waitingBars == 1) {
        FillRows(&display.pages[waitingPage][outer.y1][outer.x1], Width,
                 static_cast<std::size_t>(outer.y2 - outer.y1 + 1), outer.colour, width);
        return;
    }
    // A row crosses the bars that reach down to it, always the first few of
    // the stack; rows crossing the same ones look alike, so one row is made
    // up for them and copied.
    std::uint8_t row[Width];
    std::size_t shown = 0;
    for (int y = outer.y1; y <= outer.y2; ++y) {
        std::size_t crossed = 1;
        while (crossed < waitingBars && y >= waiting[crossed].y1 && y <= waiting[crossed].y2) ++crossed;
        if (crossed != shown) {
            for (std::size_t b = 0; b < crossed; ++b)
                std::memset(&row[waiting[b].x1 - outer.x1], waiting[b].colour,
                            static_cast<std::size_t>(waiting[b].x2 - waiting[b].x1 + 1));
            shown = crossed;
        }
        std::memcpy(&display.pages[waitingPage][y][outer.x1], row, width);
    }
}

void FillSolid(int page, int x1, int y1, int x2, int y2, int colour) {
    const SolidBar bar{x1, y1, x2, y2, colour & 15};
    if (textsWaiting > 0) {
        // Texts the bar covers would be painted over at once, and those
        // beside it may be painted after it as well as before; one it
        // partly covers must be painted first.
        bool crossed = page != waitingPage;
        for (std::size_t t = 0; t < textsWaiting && !crossed; ++t)
            crossed = !waitingTexts[t].box.Inside(bar) && !waitingTexts[t].box.Apart(bar);
        if (crossed) {
            Settle();
        } else {
            std::size_t kept = 0;
            for (std::size_t t = 0; t < textsWaiting; ++t)
                if (!waitingTexts[t].box.Inside(bar)) waitingTexts[kept++] = waitingTexts[t];
            textsWaiting = kept;
        }
    }
    if (waitingBars > 0 && page == waitingPage) {
        // Bars this one covers would be painted over at once.
        while (waitingBars > 0 && waiting[waitingBars - 1].Inside(bar)) --waitingBars;
        if (waitingBars > 0) {
            const SolidBar& last = waiting[waitingBars - 1];
            if (bar.Inside(last) && bar.colour == last.colour) return;  // changes nothing
            if (!bar.Inside(last) || waitingBars == MostWaitingBars) detail::PaintWaiting();
        }
    } else {
        Settle();
    }
    waitingPage = page;
    waiting[waitingBars++] = bar;
    detail::anythingWaiting = true;
    if (!paintLate) detail::PaintWaiting();
}

void Changed() {
    ++display.version;
    CurrentHost().ScreenChanged();
}

void TextChanged() {
    if (!display.graphicsMode) Changed();
}

struct Watched {
    int page = -1, x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    RowBits drawnRows = {};     // the rows drawn on since, from the top
    std::uint64_t seen = 0;     // the page's drawing calls then, all accounted for
    bool Holds() const { return page >= 0 && seen == display.drawn[page]; }
};
Watched watched[WatchSlots];

void Watch(int slot, int page, int x1, int y1, int x2, int y2) {
    Watched& w = watched[slot];
    w.page = page, w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2;
    std::fill(std::begin(w.drawnRows), std::end(w.drawnRows), 0);
    w.seen = page >= 0 ? display.drawn[page] : 0;
}

const RowBits* DrawnRows(int slot, int page, int x1, int y1, int x2, int y2) {
    const Watched& w = watched[slot];
    if (!w.Holds() || w.page != page || w.x1 != x1 || w.y1 != y1 || w.x2 != x2 || w.y2 != y2) return nullptr;
    return &w.drawnRows;
}

void PageChanged(int page, int x1, int y1, int x2, int y2) {
    for (Watched& w : watched) {
        if (w.page != (page & 1) || !w.Holds()) continue;
        ++w.seen;
        const int top = std::max(y1, w.y1), bottom = std::min(y2, w.y2);
        if (std::max(x1, w.x1) > std::min(x2, w.x2) || top > bottom) continue;
        for (int r = top - w.y1; r <= bottom - w.y1;) {
            // A word at a time where the rows fill it.
            if (r % 64 == 0 && r + 63 <= bottom - w.y1) {
                w.drawnRows[r / 64] = ~std::uint64_t{0};
                r += 64;
            } else {
                w.drawnRows[r / 64] |= std::uint64_t{1} << (r % 64);
                ++r;
            }
        }
    }
    PageChanged(page);
}

void PageChanged(int page) {
    ++display.drawn[page & 1];
    if (display.graphicsMode && page == display.visualPage) Changed();
}

void EnterTextMode() {
    display.graphicsMode = false;
    Changed();
}

void DrawCellChar(int column, int row, std::uint8_t ch, int foreground) {
    if (column < 1 || column > Columns || row < 1 || row > Rows) return;
    SettleOver(0, (column - 1) * CellWidth, (row - 1) * CellHeight, column * CellWidth - 1, row * CellHeight - 1);
    const std::uint8_t* glyph = fonts::Glyphs8x14[ch];
    const auto fg = static_cast<std::uint8_t>(foreground & 15);
    for (int r = 0; r < CellHeight; ++r) {
        std::uint8_t* out = &display.pages[0][(row - 1) * CellHeight + r][(column - 1) * CellWidth];
        for (int b = 0; b < CellWidth; ++b) out[b] = (glyph[r] & (0x80 >> b)) ? fg : 0;
    }
    PageChanged(0, (column - 1) * CellWidth, (row - 1) * CellHeight, column * CellWidth - 1, row * CellHeight - 1);
}

void FillCells(int x1, int y1, int x2, int y2, int colour) {
    x1 = std::max(x1, 1), y1 = std::max(y1, 1), x2 = std::min(x2, Columns), y2 = std::min(y2, Rows);
    if (x1 > x2 || y1 > y2) return;
    SettleOver(0, (x1 - 1) * CellWidth, (y1 - 1) * CellHeight, x2 * CellWidth - 1, y2 * CellHeight - 1);
    for (int y = (y1 - 1) * CellHeight; y < y2 * CellHeight; ++y)
        std::memset(&display.pages[0][y][(x1 - 1) * CellWidth], colour & 15,
                    static_cast<std::size_t>(x2 - x1 + 1) * CellWidth);
    PageChanged(0, (x1 - 1) * CellWidth, (y1 - 1) * CellHeight, x2 * CellWidth - 1, y2 * CellHeight - 1);
}

void ScrollCellsUp(int x1, int y1, int x2, int y2, int colour) {
    x1 = std::max(x1, 1), y1 = std::max(y1, 1), x2 = std::min(x2, Columns), y2 = std::min(y2, Rows);
    if (x1 > x2 || y1 > y2) return;
    SettleOver(0, (x1 - 1) * CellWidth, (y1 - 1) * CellHeight, x2 * CellWidth - 1, y2 * CellHeight - 1);
    const auto bytes = static_cast<std::size_t>(x2 - x1 + 1) * CellWidth;
    for (int y = (y1 - 1) * CellHeight; y < (y2 - 1) * CellHeight; ++y)
        std::memcpy(&display.pages[0][y][(x1 - 1) * CellWidth],
                    &display.pages[0][y + CellHeight][(x1 - 1) * CellWidth], bytes);
    PageChanged(0, (x1 - 1) * CellWidth, (y1 - 1) * CellHeight, x2 * CellWidth - 1, y2 * CellHeight - 1);
    FillCells(x1, y2, x2, y2, colour);
}

}  // namespace platform::surface

namespace platform {

using namespace surface;

// The cursor's lines in the 14-line cell: the underline of the colour text mode.
constexpr int CursorFirstLine = 11, CursorLastLine = 12;

void RenderVisible(std::span<std::uint8_t> indices, bool cursorOn) {
    Settle();
    if (indices.size() < static_cast<std::size_t>(Width) * Height) return;
    if (display.graphicsMode) {
        std::memcpy(indices.data(), display.pages[display.visualPage], static_cast<std::size_t>(Width) * Height);
        return;
    }
    // The text screen in 8 x 14 cells, foreground and background of each
    // cell's attribute; the blink bit shows as a plain background.
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const TextCell cell = display.text[row][column];
            const std::uint8_t* glyph = fonts::Glyphs8x14[cell.ch];
            const auto fg = static_cast<std::uint8_t>(cell.attr & 15);
            const auto bg = static_cast<std::uint8_t>((cell.attr >> 4) & 7);
            for (int r = 0; r < CellHeight; ++r) {
                std::uint8_t* out = &indices[static_cast<std::size_t>(row * CellHeight + r) * Width + column * CellWidth];
                for (int b = 0; b < CellWidth; ++b) out[b] = (glyph[r] & (0x80 >> b)) ? fg : bg;
            }
        }
    }
    if (!cursorOn) return;
    // The underline of the 8 x 14 cell, in the colour of the character there.
    const int column = display.cursorColumn - 1, row = display.cursorRow - 1;
    if (column < 0 || column >= Columns || row < 0 || row >= Rows) return;
    const auto fg = static_cast<std::uint8_t>(display.text[row][column].attr & 15);
    for (int r = CursorFirstLine; r <= CursorLastLine; ++r)
        std::memset(&indices[static_cast<std::size_t>(row * CellHeight + r) * Width + column * CellWidth], fg,
                    CellWidth);
}

bool CursorShown() { return !display.graphicsMode; }

bool CursorBlinkOn(double ms) { return std::fmod(ms, 2 * CursorBlinkPhaseMs) < CursorBlinkPhaseMs; }

double NextCursorBlink(double ms) { return (std::floor(ms / CursorBlinkPhaseMs) + 1) * CursorBlinkPhaseMs; }

std::uint64_t ScreenVersion() { return display.version; }

bool InGraphicsMode() { return display.graphicsMode; }

std::uint8_t PagePixel(int page, int x, int y) {
    Settle();
    if (page < 0 || page > 1 || x < 0 || x >= Width || y < 0 || y >= Height) return 0;
    return display.pages[page][y][x];
}

std::vector<std::string> TextScreenLines() {
    std::vector<std::string> lines;
    for (const auto& row : display.text) {
        std::string line;
        for (const TextCell& cell : row) line += static_cast<char>(cell.ch);
        line.erase(line.find_last_not_of(std::string_view(" \0", 2)) + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace platform
