// The emulated display: its state, the character cells that console writes
// draw on page 0 in graphics mode, and the read-back for the backends.
#include <algorithm>
#include <array>
#include <bit>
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

// Bars and texts wait in groups: a stack of bars, each inside the one before
// it, then texts, all on one page. No part of a group overlaps a part of
// another, so groups are painted in any order, and each only when something
// touches it or reads its page: the side panel's stack goes on waiting while
// the line of keys at the foot of the screen is drawn, and is mostly cleared
// again before anything looks at it. A call that touches a group paints
// only the group's rows it covers; the rest goes on waiting.
struct SolidBar {
    int x1, y1, x2, y2, colour;
    bool Inside(const SolidBar& other) const {
        return x1 >= other.x1 && x2 <= other.x2 && y1 >= other.y1 && y2 <= other.y2;
    }
    bool Apart(const SolidBar& other) const {
        return x2 < other.x1 || other.x2 < x1 || y2 < other.y1 || other.y2 < y1;
    }
    void Take(const SolidBar& other) {
        x1 = std::min(x1, other.x1), y1 = std::min(y1, other.y1);
        x2 = std::max(x2, other.x2), y2 = std::max(y2, other.y2);
    }
};
struct WaitingText {
    SolidBar box;   // the bounds of its places, and its colour
    int x, y;       // the point its places count from
    const std::uint16_t* places;   // in the order of the page's memory
    std::size_t count;
    bool Same(const WaitingText& other) const {
        return places == other.places && count == other.count && x == other.x && y == other.y;
    }
    // A text covered by a later one: no places, and bounds that lie apart
    // from any box on the screen and inside any bar, so that it paints
    // nothing, touches nothing, leaves the group's bounds alone and goes with
    // the first bar or cut.
    static WaitingText Covered() { return {{Width, Height, -1, -1, 0}, -1, -1, nullptr, 0}; }
    // How many of its places lie on rows above this one of the page.
    std::size_t Above(int row) const {
        if (row <= y) return 0;
        return static_cast<std::size_t>(
            std::lower_bound(places, places + count, static_cast<long>(row - y) * Width,
                             [](std::uint16_t place, long bound) { return place < bound; }) -
            places);
    }
};
constexpr std::size_t MostWaitingBars = 16, MostWaitingTexts = 32, MostGroups = 8;
struct Waiting {
    int page = 0;
    std::size_t bars = 0, texts = 0;
    // All of it zero to start with, so that the slots below are zero in the
    // program's statics rather than set at start-up, page by page.
    SolidBar bar[MostWaitingBars] = {};   // the first holds the others
    WaitingText text[MostWaitingTexts] = {};
    SolidBar bounds = {};                 // of all of it
    bool painting = false;                // marked to be painted

    void Bound() {
        bounds = bars > 0 ? bar[0] : text[0].box;
        for (std::size_t t = 0; t < texts; ++t) bounds.Take(text[t].box);
    }
    void DropCovered() {
        std::size_t kept = 0;
        for (std::size_t t = 0; t < texts; ++t)
            if (text[t].x >= 0) text[kept++] = text[t];
        texts = kept;
    }
    bool Touches(int onPage, const SolidBar& box) const {
        if (onPage != page || box.Apart(bounds)) return false;
        if (bars > 0 && !box.Apart(bar[0])) return true;
        for (std::size_t t = 0; t < texts; ++t)
            if (!box.Apart(text[t].box)) return true;
        return false;
    }
};
// The groups waiting are the first groupCount of live; the rest are free.
Waiting slots[MostGroups];
std::array<Waiting*, MostGroups> live = [] {
    std::array<Waiting*, MostGroups> all{};
    for (std::size_t i = 0; i < MostGroups; ++i) all[i] = &slots[i];
    return all;
}();
std::size_t groupCount = 0;
bool detail::anythingWaiting = false;

void PaintStack(const Waiting& group, int top, int bottom);

// Paints what of the group lies on rows top .. bottom.
void Paint(const Waiting& group, int top = 0, int bottom = Height - 1) {
    if (group.bars > 0) PaintStack(group, top, bottom);
    for (std::size_t t = 0; t < group.texts; ++t) {
        const WaitingText& text = group.text[t];
        if (text.box.y2 < top || text.box.y1 > bottom) continue;
        const std::size_t first = text.Above(top), end = text.Above(bottom + 1);
        std::uint8_t* corner = &display.pages[group.page][text.y][text.x];
        const auto colour = static_cast<std::uint8_t>(text.box.colour);
        for (std::size_t i = first; i < end; ++i) corner[text.places[i]] = colour;
    }
}

// Makes into what of from lies on rows top .. bottom (into may be from);
// false when nothing does. A stack cut to those rows is still a stack.
bool KeepRows(Waiting& into, const Waiting& from, int top, int bottom) {
    std::size_t bars = 0, texts = 0;
    for (std::size_t b = 0; b < from.bars && from.bar[b].y1 <= bottom && from.bar[b].y2 >= top; ++b) {
        SolidBar cut = from.bar[b];
        cut.y1 = std::max(cut.y1, top), cut.y2 = std::min(cut.y2, bottom);
        into.bar[bars++] = cut;
    }
    for (std::size_t t = 0; t < from.texts; ++t) {
        WaitingText cut = from.text[t];
        if (cut.box.y2 < top || cut.box.y1 > bottom) continue;
        const std::size_t first = cut.Above(top), end = cut.Above(bottom + 1);
        if (first == end) continue;
        cut.places += first, cut.count = end - first;
        cut.box.y1 = std::max(cut.box.y1, top), cut.box.y2 = std::min(cut.box.y2, bottom);
        into.text[texts++] = cut;
    }
    into.page = from.page, into.bars = bars, into.texts = texts;
    if (bars + texts == 0) return false;
    into.Bound();
    return true;
}

// Takes group i off the list, painted or not; the last one takes its place.
void Drop(std::size_t i) {
    std::swap(live[i], live[--groupCount]);
    detail::anythingWaiting = groupCount > 0;
}

// Paints the groups marked to be painted.
void PaintMarked() {
    for (std::size_t i = 0; i < groupCount;) {
        if (!live[i]->painting) {
            ++i;
            continue;
        }
        live[i]->painting = false;
        Paint(*live[i]);
        Drop(i);
    }
}

// A fresh group on the page; the oldest is painted when there is no room.
Waiting& NewGroup(int page) {
    if (groupCount == MostGroups) {
        Paint(*live[0]);
        Drop(0);
    }
    Waiting& group = *live[groupCount++];
    group.page = page, group.bars = 0, group.texts = 0;
    detail::anythingWaiting = true;
    return group;
}

void detail::PaintWaiting() {
    for (std::size_t i = 0; i < groupCount; ++i) Paint(*live[i]);
    groupCount = 0;
    anythingWaiting = false;
}

void detail::PaintWaitingOver(int page, int x1, int y1, int x2, int y2) {
    const SolidBar box{x1, y1, x2, y2, 0};
    for (std::size_t i = 0; i < groupCount;) {
        Waiting& group = *live[i];
        if (!group.Touches(page, box)) {
            ++i;
            continue;
        }
        // The group's rows the box covers are painted; what is above them
        // and what is below wait on, apart (and so touch it no more).
        const bool above = group.bounds.y1 < y1, below = group.bounds.y2 > y2;
        if (above && below && groupCount == MostGroups) {
            Paint(group);
            Drop(i);
            continue;
        }
        Paint(group, y1, y2);
        if (above && below && KeepRows(*live[groupCount], group, y2 + 1, Height - 1)) ++groupCount;
        if (!(above ? KeepRows(group, group, 0, y1 - 1) : KeepRows(group, group, y2 + 1, Height - 1))) Drop(i);
    }
}

bool paintLate = true;

void PaintLate(bool on) {
    Settle();
    paintLate = on;
}

bool TextWaits(int page, int x1, int y1, int x2, int y2, const std::uint16_t* places, std::size_t count, int colour) {
    if (!paintLate) return false;
    const WaitingText text{{x1, y1, x2, y2, colour & 15}, x1, y1, places, count};
    // It joins the one group it touches, after what waits there; groups it
    // would join together are painted first. One that touches none joins
    // the newest group on its page: a panel's texts, the keys' line.
    Waiting* touched = nullptr;
    std::size_t touching = 0;
    for (std::size_t i = 0; i < groupCount; ++i) {
        live[i]->painting = live[i]->Touches(page, text.box);
        if (live[i]->painting) touched = live[i], ++touching;
    }
    for (std::size_t i = groupCount; i > 0 && touching == 0; --i)
        if (live[i - 1]->page == page) touched = live[i - 1], touching = 1;
    if (touching == 1 && touched->texts == MostWaitingTexts) touched->DropCovered();
    if (touching == 1 && touched->texts < MostWaitingTexts) {
        touched->painting = false;
        // The same text in the same place again covers every pixel of the
        // first, whatever its colour: that one is marked covered, and the
        // covered ones go only when the group is full. (There is one at
        // most; and one left would only be painted over by this one.)
        for (std::size_t t = 0; t < touched->texts; ++t)
            if (touched->text[t].Same(text)) {
                touched->text[t] = WaitingText::Covered();
                break;
            }
        touched->text[touched->texts++] = text;
        touched->bounds.Take(text.box);
        return true;
    }
    PaintMarked();
    Waiting& group = NewGroup(page);
    group.text[group.texts++] = text;
    group.Bound();
    return true;
}

// A group's stack of bars, each inside the one before, on rows top .. bottom.
void PaintStack(const Waiting& group, int top, int bottom) {
    const SolidBar& outer = group.bar[0];
    auto& page = display.pages[group.page];
    const auto width = static_cast<std::size_t>(outer.x2 - outer.x1 + 1);
    top = std::max(top, outer.y1), bottom = std::min(bottom, outer.y2);
    if (top > bottom) return;
    if (group.bars == 1) {
        FillRows(&page[top][outer.x1], Width, static_cast<std::size_t>(bottom - top + 1), outer.colour, width);
        return;
    }
    // A row crosses the bars that reach down to it, always the first few of
    // the stack; rows crossing the same ones look alike, so one row is made
    // up for them and copied.
    std::uint8_t row[Width];
    std::size_t shown = 0;
    for (int y = top; y <= bottom; ++y) {
        std::size_t crossed = 1;
        while (crossed < group.bars && y >= group.bar[crossed].y1 && y <= group.bar[crossed].y2) ++crossed;
        if (crossed != shown) {
            for (std::size_t b = 0; b < crossed; ++b)
                std::memset(&row[group.bar[b].x1 - outer.x1], group.bar[b].colour,
                            static_cast<std::size_t>(group.bar[b].x2 - group.bar[b].x1 + 1));
            shown = crossed;
        }
        std::memcpy(&page[y][outer.x1], row, width);
    }
}

void FillSolid(int page, int x1, int y1, int x2, int y2, int colour) {
    const SolidBar bar{x1, y1, x2, y2, colour & 15};
    // In each group it meets, the texts the bar covers and the bars at the
    // top of the stack that it covers would be painted over at once; texts
    // beside it may be painted after it as well as before. A group with a
    // text it partly covers is painted first.
    Waiting* touched = nullptr;
    std::size_t touching = 0;
    for (std::size_t i = 0; i < groupCount;) {
        Waiting& group = *live[i];
        group.painting = false;
        if (group.page != page || bar.Apart(group.bounds)) {
            ++i;
            continue;
        }
        bool crossed = false;
        for (std::size_t t = 0; t < group.texts && !crossed; ++t)
            crossed = !group.text[t].box.Inside(bar) && !group.text[t].box.Apart(bar);
        if (crossed) {
            Paint(group);
            Drop(i);
            continue;
        }
        std::size_t kept = 0;
        for (std::size_t t = 0; t < group.texts; ++t)
            if (!group.text[t].box.Inside(bar)) group.text[kept++] = group.text[t];
        group.texts = kept;
        while (group.bars > 0 && group.bar[group.bars - 1].Inside(bar)) --group.bars;
        if (group.bars == 0 && group.texts == 0) {
            Drop(i);
            continue;
        }
        group.Bound();
        // What is left of it is beside the bar, but for its stack.
        if (group.bars > 0 && !bar.Apart(group.bar[0])) group.painting = true, touched = &group, ++touching;
        ++i;
    }
    if (touching == 1) {
        Waiting& group = *touched;
        const SolidBar& last = group.bar[group.bars - 1];
        if (bar.Inside(last) && bar.colour == last.colour) {  // changes nothing
            group.painting = false;
            return;
        }
        if (bar.Inside(last) && group.bars < MostWaitingBars) {
            group.painting = false;
            group.bar[group.bars++] = bar;
            if (!paintLate) detail::PaintWaiting();
            return;
        }
    }
    PaintMarked();
    Waiting& group = NewGroup(page);
    group.bar[group.bars++] = bar;
    group.Bound();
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
// The slots watching each page, a bit each. A slot that no longer holds
// (something was drawn without saying where) never holds again until it is
// watched afresh: its bit goes when that is found.
unsigned watching[2] = {0, 0};

void Watch(int slot, int page, int x1, int y1, int x2, int y2) {
    Watched& w = watched[slot];
    w.page = page, w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2;
    watching[0] &= ~(1u << slot), watching[1] &= ~(1u << slot);
    if (page == 0 || page == 1) watching[page] |= 1u << slot;
    std::fill(std::begin(w.drawnRows), std::end(w.drawnRows), 0);
    w.seen = page >= 0 ? display.drawn[page] : 0;
}

const RowBits* DrawnRows(int slot, int page, int x1, int y1, int x2, int y2) {
    const Watched& w = watched[slot];
    if (!w.Holds() || w.page != page || w.x1 != x1 || w.y1 != y1 || w.x2 != x2 || w.y2 != y2) return nullptr;
    return &w.drawnRows;
}

void PageChanged(int page, int x1, int y1, int x2, int y2) {
    for (unsigned slots = watching[page & 1]; slots != 0; slots &= slots - 1) {
        const int slot = std::countr_zero(slots);
        Watched& w = watched[slot];
        if (!w.Holds()) {
            watching[page & 1] &= ~(1u << slot);
            continue;
        }
        ++w.seen;
        const int top = std::max(y1, w.y1), bottom = std::min(y2, w.y2);
        if (std::max(x1, w.x1) > std::min(x2, w.x2) || top > bottom) continue;
        // A word of rows at a time.
        const int first = top - w.y1, last = bottom - w.y1;
        for (int word = first / 64; word <= last / 64; ++word) {
            const int low = std::max(first - 64 * word, 0), high = std::min(last - 64 * word, 63);
            w.drawnRows[word] |= (~std::uint64_t{0} >> (63 - high)) & (~std::uint64_t{0} << low);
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
        const std::uint64_t pixels = Spread[glyph[r]] * fg;   // a row of the cell at once
        std::memcpy(&display.pages[0][(row - 1) * CellHeight + r][(column - 1) * CellWidth], &pixels, CellWidth);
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
    // cell's attribute; the blink bit shows as a plain background. A row of
    // a cell at once: a byte of 1 where the glyph is inked.
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const TextCell cell = display.text[row][column];
            const std::uint8_t* glyph = fonts::Glyphs8x14[cell.ch];
            const std::uint64_t fg = cell.attr & 15u, bg = (cell.attr >> 4) & 7u;
            for (int r = 0; r < CellHeight; ++r) {
                const std::uint64_t inked = Spread[glyph[r]], pixels = inked * fg | (Ones ^ inked) * bg;
                std::memcpy(&indices[static_cast<std::size_t>(row * CellHeight + r) * Width + column * CellWidth],
                            &pixels, CellWidth);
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
