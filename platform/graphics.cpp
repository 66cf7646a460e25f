// The graphics surface: two pages of 640 x 350 palette indices drawn through
// the classic BGI calls, with the built-in 8 x 8 bitmap font and the stroked
// Triplex font. Everything is clipped to the screen; nothing outside it is
// ever touched.
#include "platform/graphics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZABRO_ENCODE_AVX2 1
#endif

#include "platform/fonts.h"
#include "platform/glyph_shapes.h"
#include "platform/host.h"
#include "platform/surface.h"

namespace {

using platform::surface::CopyBytes;
using platform::surface::FillBytes;
using platform::surface::Height;
using platform::surface::Spread;
using platform::surface::Width;

// What the built-in driver and font "images" are: only their addresses
// matter, registration recognises them.
constexpr char driverImage[] = "EGA/VGA 640x350 16-colour two-page driver";
constexpr char triplexImage[] = "Triplex stroked font";

inline constexpr int grError = -11, grFontNotFound = -8, grInvalidMode = -10, grInvalidFontNum = -14;

using platform::glyphs::FloorDiv;
using platform::glyphs::StrokeScale;
using platform::glyphs::TriplexScales;

// Fill patterns 0..11, 8 x 8, most significant bit leftmost; clear bits are
// painted in colour 0.
constexpr std::uint8_t fillPatterns[12][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},                                  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},          // solid
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},                      // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},          // light slashes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},          // slashes
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},          // backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},          // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},          // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},          // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},          // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},          // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}};         // close dots

// Line styles 0..3 as 16-bit masks; 4 is the caller's own pattern.
constexpr unsigned linePatterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

struct GraphState {
    bool driverRegistered = false, fontRegistered = false, started = false;
    int result = grOk;
    int activePage = 0;
    int colour = White;
    int fillPattern = SolidFill, fillColour = White;
    unsigned linePattern = 0xFFFF;
    int thickness = 1;
    int font = DefaultFont, direction = HorizDir, size = 1;
    int horizontal = LeftText, vertical = TopText;
};
GraphState state;

auto& Pages() { return platform::surface::TheDisplay().pages; }

// The active page, for a call that reads or writes only in the box (corners
// in order): drawing waiting elsewhere may go on waiting.
platform::surface::Page& ActivePageIn(int x1, int y1, int x2, int y2) {
    platform::surface::SettleOver(state.activePage, x1, y1, x2, y2);
    return platform::surface::detail::display.pages[state.activePage];
}

bool Tracing() { return platform::Tracing(); }

void Trace(const std::string& line) { platform::TraceEvent(line); }

std::string Fields(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += ' ' + std::to_string(v);
    return s;
}

inline void Plot(int x, int y, int colour) {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(Width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(Height))
        Pages()[state.activePage][y][x] = static_cast<std::uint8_t>(colour);
}

// Puts a rectangle's corners in order and clips it to the screen; false
// when nothing of it is left.
bool ClipRect(int& x1, int& y1, int& x2, int& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, Width - 1), y2 = std::min(y2, Height - 1);
    return x1 <= x2 && y1 <= y2;
}

// The active page changed, nothing outside the box (corners in any order)
// drawn on.
void Drew(long long x1, long long y1, long long x2, long long y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    platform::surface::PageChanged(state.activePage, static_cast<int>(std::max(x1, 0LL)),
                                   static_cast<int>(std::max(y1, 0LL)),
                                   static_cast<int>(std::min<long long>(x2, Width - 1)),
                                   static_cast<int>(std::min<long long>(y2, Height - 1)));
}

// Solid rectangle on the active page, corners in any order, clipped.
void FillRect(int x1, int y1, int x2, int y2, int colour) {
    if (!ClipRect(x1, y1, x2, y2)) return;
    const auto rows = static_cast<std::size_t>(y2 - y1 + 1), columns = static_cast<std::size_t>(x2 - x1 + 1);
    platform::surface::FillRows(&ActivePageIn(x1, y1, x2, y2)[y1][x1], Width, rows, colour, columns);
}

// The pixels of a straight line in a line style, 1 or 3 pixels thick, each
// handed to plot(x, y); nothing is clipped here.
template <class PlotFn>
void LinePixels(int x0, int y0, int x1, int y1, unsigned pattern, int thickness, PlotFn&& plot) {
    const int margin = thickness > 1 ? 1 : 0;
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool flat = dx >= -dy;
    int err = dx + dy;
    for (unsigned step = 0;; ++step) {
        if (pattern & (0x8000u >> (step & 15))) {
            plot(x0, y0);
            for (int m = 1; m <= margin; ++m) {
                if (flat) plot(x0, y0 - m), plot(x0, y0 + m);
                else plot(x0 - m, y0), plot(x0 + m, y0);
            }
        }
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// A straight line on the active page; one wholly beside the screen is not
// walked at all.
void Line(int x0, int y0, int x1, int y1, int colour, unsigned pattern, int thickness) {
    const int margin = thickness > 1 ? 1 : 0;
    if ((x0 < -margin && x1 < -margin) || (y0 < -margin && y1 < -margin) ||
        (x0 >= Width + margin && x1 >= Width + margin) || (y0 >= Height + margin && y1 >= Height + margin))
        return;
    // A solid line along a row or a column (the frames the game draws) is a
    // bar one or three pixels across, as the walk below would plot it.
    if (pattern == 0xFFFF && y0 == y1) return FillRect(x0, y0 - margin, x1, y0 + margin, colour);
    if (pattern == 0xFFFF && x0 == x1) return FillRect(x0 - margin, y0, x0 + margin, y1, colour);
    LinePixels(x0, y0, x1, y1, pattern, thickness, [colour](int x, int y) { Plot(x, y, colour); });
}

// Where text is drawn: straight onto the active page, clipped, or into a
// list of pixels for the text cache.
struct PageCanvas {
    int colour;
    void Plot(int x, int y) const { ::Plot(x, y, colour); }
    void Fill(int x1, int y1, int x2, int y2) const { FillRect(x1, y1, x2, y2, colour); }
    void Line(int x0, int y0, int x1, int y1) const { ::Line(x0, y0, x1, y1, colour, 0xFFFF, 1); }
};

// The bounds of what a drawing inks, from its corners alone: a line inks both
// its ends and nothing beyond them, a fill its corners. A text for the cache
// is measured so before it is drawn into a grid of those bounds.
struct BoundsCanvas {
    int& left;
    int& top;
    int& right;
    int& bottom;
    void Plot(int x, int y) const {
        if (right < left) left = right = x, top = bottom = y;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    void Fill(int x1, int y1, int x2, int y2) const { Plot(x1, y1), Plot(x2, y2); }
    void Line(int x0, int y0, int x1, int y1) const { Plot(x0, y0), Plot(x1, y1); }
};

// Rows of bits, 64 to a word, the lowest bit the leftmost pixel.
struct BitGrid {
    std::uint64_t* words;
    long long wordsPerRow;
    int left, top;   // the pixel of bit 0 of word 0
    void Set(int x, int y) const {
        const long long column = x - left;
        words[(y - top) * wordsPerRow + column / 64] |= std::uint64_t{1} << (column % 64);
    }
};

struct GridCanvas {
    BitGrid grid;
    void Plot(int x, int y) const { grid.Set(x, y); }
    void Fill(int x1, int y1, int x2, int y2) const {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) Plot(x, y);
    }
    void Line(int x0, int y0, int x1, int y1) const {
        LinePixels(x0, y0, x1, y1, 0xFFFF, 1, [this](int x, int y) { Plot(x, y); });
    }
};

// --- Text -------------------------------------------------------------------

const platform::fonts::TriplexGlyph* StrokeGlyphOf(unsigned char c) {
    const platform::fonts::TriplexGlyph& g = platform::fonts::TriplexGlyphs[c];
    return g.count == 0 && g.left == g.right ? nullptr : &g;
}

int StrokeAdvance(unsigned char c) {
    const auto* g = StrokeGlyphOf(c);
    if (!g) g = StrokeGlyphOf(' ');  // characters the font lacks take a blank's room
    return g->right - g->left;
}

StrokeScale CurrentStrokeScale() { return TriplexScales[std::clamp(state.size, 0, 10)]; }

int BitmapScale() { return std::clamp(state.size, 1, 10); }

int WidthOf(std::string_view text) {
    if (state.font == TriplexFont) {
        long long units = 0;
        for (unsigned char c : text) units += StrokeAdvance(c);
        return FloorDiv(units * CurrentStrokeScale().x + 500, 1000);
    }
    return static_cast<int>(text.size()) * 8 * BitmapScale();
}

// Where a font row lands, relative to the y of a text centred on its capitals.
int StrokeRowOffset(int fontY, int scaleY) {
    constexpr int anchorTwice = platform::fonts::TriplexCapTop + platform::fonts::TriplexBaseline;
    return FloorDiv(static_cast<long long>(2 * fontY - anchorTwice) * scaleY + 1000, 2000);
}

// The capital height in pixels, as drawn.
int HeightOf() {
    if (state.font == TriplexFont) {
        const int scaleY = CurrentStrokeScale().y;
        return StrokeRowOffset(platform::fonts::TriplexBaseline, scaleY) -
               StrokeRowOffset(platform::fonts::TriplexCapTop, scaleY) + 1;
    }
    return 8 * BitmapScale();
}

int LeftEdge(int x, int width) {
    if (state.horizontal == CenterText) return x - width / 2;
    if (state.horizontal == RightText) return x - width;
    return x;
}

template <class Canvas>
void DrawBitmapText(const Canvas& canvas, int x, int y, std::string_view text) {
    const int n = BitmapScale();
    const int height = 8 * n;
    int top = y;
    if (state.vertical == CenterText) top = y - height / 2;
    if (state.vertical == BottomText) top = y - height + 1;
    int left = LeftEdge(x, WidthOf(text));
    for (unsigned char c : text) {
        const std::uint8_t* glyph = platform::fonts::Glyphs8x8[c];
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if (glyph[r] & (0x80 >> b)) {
                    if (n == 1) canvas.Plot(left + b, top + r);
                    else canvas.Fill(left + b * n, top + r * n, left + b * n + n - 1, top + r * n + n - 1);
                }
        left += 8 * n;
    }
}

// Stroked text is placed on the capitals: centred vertically means the middle
// of the capital height is on y, top means the capitals' top, bottom the
// lowest descender.
int StrokeAnchorTwice() {
    using namespace platform::fonts;
    if (state.vertical == TopText) return 2 * TriplexCapTop;
    if (state.vertical == BottomText) return 2 * TriplexDescent;
    return TriplexCapTop + TriplexBaseline;   // the middle of the capitals, doubled
}

template <class Canvas>
void DrawStrokeText(const Canvas& canvas, int x, int y, std::string_view text) {
    using namespace platform::fonts;
    const StrokeScale scale = CurrentStrokeScale();
    const int anchorTwice = StrokeAnchorTwice();
    const int left = LeftEdge(x, WidthOf(text));
    auto px = [&](long long units) { return left + FloorDiv(units * scale.x + 500, 1000); };
    auto py = [&](int fy) { return y + FloorDiv(static_cast<long long>(2 * fy - anchorTwice) * scale.y + 1000, 2000); };
    long long pen = 0;
    for (unsigned char c : text) {
        if (const TriplexGlyph* g = StrokeGlyphOf(c)) {
            bool penDown = false;
            int lastX = 0, lastY = 0;
            for (int i = g->first; i < g->first + g->count; ++i) {
                if (TriplexPoints[i][0] == TriplexPenUp) {
                    penDown = false;
                    continue;
                }
                const int nx = px(pen + TriplexPoints[i][0] - g->left), ny = py(TriplexPoints[i][1]);
                if (penDown) canvas.Line(lastX, lastY, nx, ny);
                else canvas.Plot(nx, ny);
                lastX = nx, lastY = ny, penDown = true;
            }
        }
        pen += StrokeAdvance(c);
    }
}

// The game draws the same few hundred texts over and over. Where a text's
// pixels fall depends only on the font, size, justification and the text,
// moved with the reference point, and all of them take the one colour; so
// each text is drawn once into a list of pixels and later plotted from it.
// Each pixel is kept as its place in the text's bounds, in the order of a
// page's memory: (dy - top) * Width + (dx - left), in 16 bits (a text of
// the game's spans a few hundred pixels by a few dozen rows).
struct TextPixels {
    int left = 0, top = 0, right = -1, bottom = -1;  // bounds relative to the reference point
    std::vector<std::uint16_t> pixels;
};

bool cacheTexts = true;
std::unordered_map<std::string, TextPixels> textCache;

// Names and numbers change from game to game; the cache is started afresh
// before it grows without bound. Longer texts, and any wider than the
// screen or too tall for a pixel's 16 bits, are drawn directly.
constexpr std::size_t TextCacheLimit = 4096, LongestCachedText = 200;

// A stroked glyph's pixels depend on the size, the vertical justification
// and where between two pixels its pen starts, and the same few shapes recur
// all over a game's texts, moved along a row: with the pen at P font units
// and P * scale = 1000 q + r, the glyph is its shape for r moved q pixels
// right. Each shape is drawn once; a text is then made of its glyphs'.
// The shapes are kept together as bitmaps, a row of bytes for each row of
// the shape's bounds, the lowest bit the leftmost pixel: a game's few hundred
// shapes take a few kilobytes, and memory first touched is dear.
struct GlyphShape {
    int left = 0, top = 0, right = -1, bottom = -1;
    int stride = 0;                        // bytes a row
    const std::uint8_t* built = nullptr;   // its rows, built into the program, or
    std::uint32_t first = 0;               // where they start in glyphBits
};
std::unordered_map<std::uint32_t, GlyphShape> glyphShapes;
std::vector<std::uint8_t> glyphBits;

void DrawText(const auto& canvas, int x, int y, std::string_view text) {
    if (state.font == TriplexFont) DrawStrokeText(canvas, x, y, text);
    else DrawBitmapText(canvas, x, y, text);
}

// The cache's own entry, key and pixels: its place never changes.
using CachedEntry = std::pair<const std::string, TextPixels>;
struct RecentText {
    unsigned style;
    const CachedEntry* entry;
};
constexpr std::size_t RecentTexts = 512;
std::array<RecentText, RecentTexts> recentTexts;   // all clear, with nothing to construct

void ForgetTexts() {
    platform::surface::Settle();   // texts waiting to be painted read their pixels from here
    textCache.clear();
    glyphShapes.clear();
    glyphBits.clear();
    for (RecentText& recent : recentTexts) recent.entry = nullptr;
}

inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

const CachedEntry* LookUp(const std::string& key, std::string_view text);

GlyphShape ShapeOf(unsigned char c, const platform::fonts::TriplexGlyph& g, int phase) {
    using namespace platform::glyphs;
    const int size = std::clamp(state.size, 0, 10);
    // The sizes the game draws with, centred: built into the program. (The
    // phase is a multiple of the size's step: a whole number of font units
    // times its x scale, less whole pixels.)
    if (size >= 1 && size <= BuiltSizes && state.vertical == CenterText) {
        const BuiltShape& built = BuiltShapes[BuiltIndex(size, c, phase)];
        GlyphShape shape{built.left, built.top, built.right, built.bottom};
        shape.stride = (built.right - built.left + 8) / 8;
        shape.built = BuiltShapeBits + built.first;
        return shape;
    }
    const std::uint32_t key = c | static_cast<std::uint32_t>(size) << 8 |
                              static_cast<std::uint32_t>(state.vertical) << 12 | static_cast<std::uint32_t>(phase) << 14;
    auto [found, fresh] = glyphShapes.try_emplace(key);
    GlyphShape& shape = found->second;
    if (!fresh) return shape;
    const auto first = static_cast<std::uint32_t>(glyphBits.size());
    const Shape drawn = Rasterise(g, TriplexScales[size], StrokeAnchorTwice(), phase, glyphBits);
    shape.left = drawn.left, shape.top = drawn.top, shape.right = drawn.right, shape.bottom = drawn.bottom;
    shape.stride = drawn.Stride();
    shape.first = first;
    return shape;
}

// The glyphs of a stroked text drawn at (0, 0), each with how far right its
// shape is moved; and the bounds of them all.
struct PlacedGlyph {
    GlyphShape shape;
    int shift;   // to the right
};
void PlaceGlyphs(std::string_view text, std::vector<PlacedGlyph>& placed, TextPixels& bounds) {
    const int scaleX = CurrentStrokeScale().x;
    const int left = LeftEdge(0, WidthOf(text));
    long long pen = 0;
    for (unsigned char c : text) {
        if (const platform::fonts::TriplexGlyph* g = StrokeGlyphOf(c)) {
            const long long scaled = pen * scaleX;
            const int q = FloorDiv(scaled, 1000);
            const GlyphShape shape = ShapeOf(c, *g, static_cast<int>(scaled - 1000LL * q));
            if (shape.right >= shape.left) {
                const int moved = left + q;
                placed.push_back({shape, moved});
                BoundsCanvas{bounds.left, bounds.top, bounds.right, bounds.bottom}.Fill(
                    shape.left + moved, shape.top, shape.right + moved, shape.bottom);
            }
        }
        pen += StrokeAdvance(c);
    }
}

const TextPixels* CachedText(std::string_view text) {
    if (text.size() > LongestCachedText) return nullptr;
    // Most texts are the program's own, drawn from the same characters each
    // time: the last text met at an address is looked up there first, and
    // taken when its key is the same, without hashing it again.
    const unsigned style = static_cast<unsigned>(state.font) | static_cast<unsigned>(state.size) << 8 |
                           static_cast<unsigned>(state.horizontal) << 16 | static_cast<unsigned>(state.vertical) << 24;
    const auto address = reinterpret_cast<std::uintptr_t>(text.data());
    RecentText& recent = recentTexts[(address ^ address >> 9 ^ text.size()) % RecentTexts];
    if (recent.entry && recent.style == style && recent.entry->first.size() == text.size() + 4 &&
        std::memcmp(recent.entry->first.data() + 4, text.data(), text.size()) == 0)
        return &recent.entry->second;
    static std::string key;  // reused, so a lookup allocates nothing
    key.assign({static_cast<char>(state.font), static_cast<char>(state.size), static_cast<char>(state.horizontal),
                static_cast<char>(state.vertical)});
    key.append(text);
    const CachedEntry* found = LookUp(key, text);
    if (!found) return nullptr;
    recent.style = style, recent.entry = found;
    return &found->second;
}

const CachedEntry* LookUp(const std::string& key, std::string_view text) {
    if (auto found = textCache.find(key); found != textCache.end()) return &*found;
    if (textCache.size() >= TextCacheLimit) ForgetTexts();
    TextPixels entry;
    static std::vector<PlacedGlyph> placed;
    placed.clear();
    const bool glyphs = state.font == TriplexFont;
    if (glyphs) PlaceGlyphs(text, placed, entry);
    else DrawText(BoundsCanvas{entry.left, entry.top, entry.right, entry.bottom}, 0, 0, text);
    const long long columns = entry.right - static_cast<long long>(entry.left) + 1,
                    rows = entry.bottom - static_cast<long long>(entry.top) + 1;
    if (columns > Width || rows * Width > 0x10000) return nullptr;
    // The grid and the list a text is worked out in are reused from text to
    // text: grown afresh for each, they would bring in new memory again and
    // again. A word to spare after the last row takes a glyph row's blank
    // end.
    static std::vector<std::uint64_t> grid;
    static std::vector<std::uint16_t> places;
    const long long wordsPerRow = (columns + 63) / 64;
    grid.assign(static_cast<std::size_t>(wordsPerRow * rows) + 1, 0);
    if (glyphs) {
        for (const PlacedGlyph& glyph : placed) {
            const GlyphShape& shape = glyph.shape;
            const long long column = shape.left + glyph.shift - entry.left;
            std::uint64_t* row = grid.data() + (shape.top - entry.top) * wordsPerRow;
            const std::uint8_t* bits = shape.built ? shape.built : &glyphBits[shape.first];
            for (int r = shape.top; r <= shape.bottom; ++r, row += wordsPerRow, bits += shape.stride)
                for (int b = 0; b < shape.stride; ++b) {
                    if (bits[b] == 0) continue;
                    const long long at = column + 8 * b;
                    const std::uint64_t eight = bits[b];
                    row[at / 64] |= eight << (at % 64);
                    if (at % 64 > 56) row[at / 64 + 1] |= eight >> (64 - at % 64);
                }
        }
    } else {
        DrawText(GridCanvas{BitGrid{grid.data(), wordsPerRow, entry.left, entry.top}}, 0, 0, text);
    }
    // Read back row by row, each pixel once, in the order of a page's memory,
    // visiting only the inked bits.
    places.clear();
    const std::uint64_t* word = grid.data();
    for (int row = 0; row < rows; ++row)
        for (long long w = 0; w < wordsPerRow; ++w, ++word)
            for (std::uint64_t inked = *word; inked != 0; inked &= inked - 1)
                places.push_back(static_cast<std::uint16_t>(row * Width + 64 * w + std::countr_zero(inked)));
    entry.pixels.assign(places.begin(), places.end());
    return &*textCache.emplace(key, std::move(entry)).first;
}

void PlotText(const TextPixels& text, int x, int y, int colour) {
    const auto c = static_cast<std::uint8_t>(colour);
    const long long left = static_cast<long long>(x) + text.left, top = static_cast<long long>(y) + text.top;
    if (left >= 0 && static_cast<long long>(x) + text.right < Width && top >= 0 &&
        static_cast<long long>(y) + text.bottom < Height) {
        if (platform::surface::TextWaits(state.activePage, static_cast<int>(left), static_cast<int>(top),
                                         x + text.right, y + text.bottom, text.pixels.data(), text.pixels.size(),
                                         colour))
            return;
        std::uint8_t* corner = &Pages()[state.activePage][top][left];
        for (const std::uint16_t place : text.pixels) corner[place] = c;
        return;
    }
    for (const std::uint16_t place : text.pixels)
        Plot(static_cast<int>(left + place % Width), static_cast<int>(top + place / Width), colour);
}

// --- Images -----------------------------------------------------------------

// The inverse of Spread: bit 0 of each of eight bytes packed into one byte,
// first byte as the most significant bit.
inline std::uint8_t Gather(std::uint64_t bits) {
    return static_cast<std::uint8_t>(((bits & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

inline void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

std::size_t StripBytes(int width) { return static_cast<std::size_t>(width + 7) / 8; }

std::size_t ImageBytes(int width, int height) { return 4 + static_cast<std::size_t>(height) * 4 * StripBytes(width); }

// One row of an image as pixels, in whole 8-pixel groups: up to a screen's
// width in the statics, wider ones (the format's widest is 65,536) on the
// heap, so that no page of memory is kept for a width the game never uses.
std::uint8_t screenRow[Width + 8];
std::vector<std::uint8_t> wideRow;
std::uint8_t* ScratchRow(std::size_t strip) {
    if (strip * 8 <= sizeof screenRow) return screenRow;
    if (wideRow.size() < strip * 8) wideRow.resize(strip * 8);
    return wideRow.data();
}

#if ZABRO_ENCODE_AVX2
// Four groups at a time where the processor can, as two below; the number
// of groups done.
__attribute__((target("avx2"))) std::size_t EncodeGroupsAvx2(const std::uint8_t* pixels, std::uint8_t* out,
                                                              std::size_t strip) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    std::size_t g = 0;
    for (; g + 4 <= strip; g += 4) {
        const __m256i v = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&pixels[8 * g])), reverse);
        for (std::size_t plane = 0; plane < 4; ++plane) {
            const auto bits = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_slli_epi64(v, static_cast<int>(4 + plane))));
            std::memcpy(&out[plane * strip + g], &bits, 4);
        }
    }
    return g;
}
// Set at start-up, maybe before the run-time library has looked at the
// processor on its own: so it is told to look first.
const bool haveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

// A row of pixels, in whole 8-pixel groups, into its four plane strips.
void EncodeRow(const std::uint8_t* pixels, std::uint8_t* out, std::size_t strip) {
    std::size_t g = 0;
#if ZABRO_ENCODE_AVX2
    if (haveAvx2) g = EncodeGroupsAvx2(pixels, out, strip);
#endif
#if defined(__SSE2__)
    // Two groups at a time: with each group's bytes in reverse order, a
    // plane's bit moved to the top of every byte gives the plane's two bytes
    // as the mask of those top bits, first pixel highest.
    for (; g + 2 <= strip; g += 2) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pixels[8 * g]));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        for (std::size_t plane = 0; plane < 4; ++plane) {
            const int bits = _mm_movemask_epi8(_mm_slli_epi64(v, static_cast<int>(4 + plane)));
            out[plane * strip + g] = static_cast<std::uint8_t>(bits);
            out[plane * strip + g + 1] = static_cast<std::uint8_t>(bits >> 8);
        }
    }
#endif
    for (; g < strip; ++g) {
        const std::uint64_t v = Load64(&pixels[8 * g]);
        out[g] = Gather(v >> 3);
        out[strip + g] = Gather(v >> 2);
        out[2 * strip + g] = Gather(v >> 1);
        out[3 * strip + g] = Gather(v);
    }
}

void DecodeRow(const std::uint8_t* in, std::uint8_t* pixels, std::size_t strip) {
    for (std::size_t g = 0; g < strip; ++g)
        Store64(&pixels[8 * g], Spread[in[g]] << 3 | Spread[in[strip + g]] << 2 | Spread[in[2 * strip + g]] << 1 |
                                    Spread[in[3 * strip + g]]);
}

// The board picture is saved several times a move with little changed in
// between, and put back unchanged. So the rows of a large image are kept in
// both forms, pixels and planes, and a row that is the same as a kept one in
// the form at hand is copied from the other form instead of converted.
// Whether a row can be taken is decided by comparing it; only an image saved
// again from where nothing at all has been drawn since (the page's count of
// drawing calls tells) is taken whole without.
struct ImageRows {
    int width = 0, height = 0;
    std::size_t strip = 0;
    std::vector<std::uint8_t> pixels;   // rows of strip * 8 pixels
    std::vector<std::uint8_t> planes;   // rows of 4 * strip bytes, as in an image
    std::vector<std::uint8_t> known;    // the row's two forms agree
    unsigned lastUse = 0;
    // Where on which page the rows were last saved from, all of them, and
    // how much had been drawn there then: if nothing has been drawn since,
    // they are all still the same.
    int savedPage = -1, savedX = 0, savedY = 0;
    std::uint64_t savedDrawn = 0;

    std::uint8_t* Pixels(int r) { return &pixels[static_cast<std::size_t>(r) * strip * 8]; }
    std::uint8_t* Planes(int r) { return &planes[static_cast<std::size_t>(r) * strip * 4]; }
};
std::array<ImageRows, 4> imageRows;
unsigned imageUses = 0;
constexpr int SmallestKeptImage = 64 * 64;  // a token's picture converts faster than it compares

// The kept rows for images of this size, or none for an image too small or
// too large to be worth keeping.
ImageRows* KeptRows(int width, int height) {
    if (width > Width || height > Height || width * height < SmallestKeptImage) return nullptr;
    ImageRows* kept = &imageRows[0];
    for (ImageRows& rows : imageRows) {
        if (rows.width == width && rows.height == height) {
            kept = &rows;
            break;
        }
        if (rows.lastUse < kept->lastUse) kept = &rows;
    }
    if (kept->width != width || kept->height != height) {
        kept->width = width, kept->height = height;
        kept->strip = StripBytes(width);
        kept->pixels.assign(static_cast<std::size_t>(height) * kept->strip * 8, 0);
        kept->planes.assign(static_cast<std::size_t>(height) * kept->strip * 4, 0);
        kept->known.assign(static_cast<std::size_t>(height), 0);
        kept->savedPage = -1;
        platform::surface::Watch(static_cast<int>(kept - imageRows.data()), -1, 0, 0, -1, -1);
    }
    kept->lastUse = ++imageUses;
    return kept;
}

// The planes of a row with nothing set in the padding after its last pixel,
// as GetImage writes them.
bool PaddingClear(const std::uint8_t* planes, int width, std::size_t strip) {
    if (width % 8 == 0) return true;
    const unsigned padding = 0xFFu >> (width % 8);
    for (std::size_t plane = 1; plane <= 4; ++plane)
        if (planes[plane * strip - 1] & padding) return false;
    return true;
}

// A row of a page (width pixels) into a kept row of both forms; the row is
// converted only when its pixels differ from those kept, or always.
void ReadRow(const std::uint8_t* source, int width, std::size_t strip, std::uint8_t* pixels, std::uint8_t* planes,
             bool always) {
    if (!always && std::memcmp(pixels, source, static_cast<std::size_t>(width)) == 0) return;
    CopyBytes(pixels, source, static_cast<std::size_t>(width));
    FillBytes(pixels + width, 0, strip * 8 - static_cast<std::size_t>(width));
    EncodeRow(pixels, planes, strip);
}

// n pixels of an image's row onto a page's row in a put mode.
void PutRow(std::uint8_t* dst, const std::uint8_t* src, int n, int mode) {
    switch (mode) {
        case CopyPut: CopyBytes(dst, src, static_cast<std::size_t>(n)); break;
        case XorPut: for (int i = 0; i < n; ++i) dst[i] ^= src[i]; break;
        case 2: for (int i = 0; i < n; ++i) dst[i] |= src[i]; break;
        case 3: for (int i = 0; i < n; ++i) dst[i] &= src[i]; break;
        default: for (int i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(~src[i] & 15); break;
    }
}

}  // namespace

const void* BuiltInEgaVgaDriver() { return driverImage; }
const void* BuiltInTriplexFont() { return triplexImage; }

int RegisterBGIdriver(const void* driver) {
    if (driver != driverImage) return state.result = grInvalidDriver;
    state.driverRegistered = true;
    return EGA;
}

int RegisterBGIfont(const void* font) {
    if (font != triplexImage) return state.result = grInvalidFont;
    state.fontRegistered = true;
    return TriplexFont;
}

void InitGraph(int& graphDriver, int& graphMode, std::string_view) {
    if (!state.driverRegistered) {
        // No driver in memory, and the program carries no driver files.
        graphDriver = state.result = grFileNotFound;
        return;
    }
    if (graphDriver != Detect && graphDriver != EGA) {
        graphDriver = state.result = grNotDetected;
        return;
    }
    if (graphDriver == EGA && graphMode != EGAHi) {
        graphDriver = state.result = grInvalidMode;
        return;
    }
    graphDriver = EGA;
    graphMode = EGAHi;
    const bool driverRegistered = state.driverRegistered, fontRegistered = state.fontRegistered;
    state = GraphState{};
    state.driverRegistered = driverRegistered;
    state.fontRegistered = fontRegistered;
    state.started = true;
    auto& display = platform::surface::TheDisplay();
    // Setting the mode clears both pages. Pages nothing has ever been drawn
    // on are clear already, and on the first start still untouched memory:
    // clearing them would only bring in every page of it for nothing.
    if (display.drawn[0] != 0 || display.drawn[1] != 0) std::memset(display.pages, 0, sizeof display.pages);
    ++display.drawn[0], ++display.drawn[1];
    display.graphicsMode = true;
    display.visualPage = 0;
    platform::surface::Changed();
    if (Tracing()) Trace("graphics");
}

int GraphResult() { return std::exchange(state.result, grOk); }

std::string GraphErrorMsg(int code) {
    switch (code) {
        case grOk: return "No error";
        case grNoInitGraph: return "Graphics not initialized (use InitGraph)";
        case grNotDetected: return "Graphics hardware not detected";
        case grFileNotFound: return "Device driver file not found";
        case grInvalidDriver: return "Invalid device driver file";
        case grNoLoadMem: return "Not enough memory to load driver";
        case -6: return "Out of memory in scan fill";
        case -7: return "Out of memory in flood fill";
        case grFontNotFound: return "Font file not found";
        case -9: return "Not enough memory to load font";
        case grInvalidMode: return "Invalid graphics mode for selected driver";
        case grError: return "Graphics error";
        case -12: return "Graphics I/O error";
        case grInvalidFont: return "Invalid font file";
        case grInvalidFontNum: return "Invalid font number";
        case -15: return "Invalid device number";
        case -18: return "Invalid version number";
        default: return "Graphics error (" + std::to_string(code) + ")";
    }
}

void CloseGraph() {
    if (!state.started) return;
    state.started = false;
    // Back to the text mode the program started in; setting the mode blanks
    // the text screen, the console keeps its window, cursor and colours.
    auto& display = platform::surface::TheDisplay();
    for (auto& row : display.text)
        for (auto& cell : row) cell = platform::surface::TextCell{};
    platform::surface::EnterTextMode();
    if (Tracing()) Trace("closegraph");
}

static_assert(Width - 1 == 639 && Height - 1 == 349, "GetMaxX and GetMaxY in graphics.h");

void SetActivePage(int page) {
    if (Tracing()) Trace("active" + Fields({page}));
    if (page == 0 || page == 1) state.activePage = page;
    else state.result = grError;
}

void SetVisualPage(int page) {
    if (Tracing()) Trace("visual" + Fields({page}));
    if (page != 0 && page != 1) {
        state.result = grError;
        return;
    }
    platform::surface::DisplayState().visualPage = page;
    platform::surface::Changed();
}

void SetColor(int colour) { state.colour = colour & 15; }

void SetFillStyle(int pattern, int colour) {
    if (pattern < 0 || pattern > 11) {
        state.result = grError;
        return;
    }
    state.fillPattern = pattern;
    state.fillColour = colour & 15;
}

void Bar(int x1, int y1, int x2, int y2) {
    if (Tracing()) Trace("bar" + Fields({state.activePage, x1, y1, x2, y2, state.fillColour}));
    if (state.fillPattern == SolidFill) {
        if (ClipRect(x1, y1, x2, y2)) platform::surface::FillSolid(state.activePage, x1, y1, x2, y2, state.fillColour);
    } else {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        const auto& rows = fillPatterns[state.fillPattern];
        for (int y = std::max(y1, 0); y <= std::min(y2, Height - 1); ++y)
            for (int x = std::max(x1, 0); x <= std::min(x2, Width - 1); ++x)
                Pages()[state.activePage][y][x] =
                    static_cast<std::uint8_t>((rows[y & 7] & (0x80 >> (x & 7))) ? state.fillColour : 0);
    }
    Drew(x1, y1, x2, y2);
}

void SetLineStyle(int style, unsigned pattern, int thickness) {
    if (style < 0 || style > 4 || (thickness != 1 && thickness != 3)) {
        state.result = grError;
        return;
    }
    state.linePattern = style == 4 ? (pattern & 0xFFFF) : linePatterns[style];
    state.thickness = thickness;
}

void Rectangle(int x1, int y1, int x2, int y2) {
    if (Tracing()) Trace("rect" + Fields({state.activePage, x1, y1, x2, y2, state.colour}));
    Line(x1, y1, x2, y1, state.colour, state.linePattern, state.thickness);
    Line(x2, y1, x2, y2, state.colour, state.linePattern, state.thickness);
    Line(x2, y2, x1, y2, state.colour, state.linePattern, state.thickness);
    Line(x1, y2, x1, y1, state.colour, state.linePattern, state.thickness);
    // Thick sides are a pixel wider on each side.
    Drew(std::min(x1, x2) - 1LL, std::min(y1, y2) - 1LL, std::max(x1, x2) + 1LL, std::max(y1, y2) + 1LL);
}

void SetTextStyle(int font, int direction, int size) {
    if (font != DefaultFont && font != TriplexFont) {
        state.result = grInvalidFontNum;
        return;
    }
    if (font == TriplexFont && !state.fontRegistered) {
        // The stroked font exists only when registered; the bitmap font stays.
        state.result = grFontNotFound;
        font = DefaultFont;
    }
    state.font = font;
    state.direction = direction;
    state.size = std::clamp(size, font == TriplexFont ? 0 : 1, 10);
}

void SetTextJustify(int horizontal, int vertical) {
    if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) {
        state.result = grError;
        return;
    }
    state.horizontal = horizontal;
    state.vertical = vertical;
}

// Apart from OutTextXY, which draws some fifteen thousand texts a game,
// mostly untraced.
[[gnu::noinline]] static void TraceText(int x, int y, std::string_view text) {
    Trace("text" + Fields({state.activePage, x, y, state.font, state.size, state.horizontal, state.vertical,
                           state.colour}) +
          ' ' + platform::TraceString(text));
}

void OutTextXY(int x, int y, std::string_view text) {
    if (Tracing()) TraceText(x, y, text);
    if (const TextPixels* cached = cacheTexts ? CachedText(text) : nullptr) {
        PlotText(*cached, x, y, state.colour);
        return Drew(static_cast<long long>(x) + cached->left, static_cast<long long>(y) + cached->top,
                    static_cast<long long>(x) + cached->right, static_cast<long long>(y) + cached->bottom);
    }
    DrawText(PageCanvas{state.colour}, x, y, text);
    platform::surface::PageChanged(state.activePage);
}

void platform::surface::CacheTexts(bool on) {
    cacheTexts = on;
    ForgetTexts();
}

int TextWidth(std::string_view text) { return WidthOf(text); }

int TextHeight(std::string_view) { return HeightOf(); }

unsigned ImageSize(int x1, int y1, int x2, int y2) {
    const int width = std::abs(x2 - x1) + 1, height = std::abs(y2 - y1) + 1;
    return static_cast<unsigned>(ImageBytes(width, height));
}

void GetImage(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer) {
    if (Tracing()) Trace("get" + Fields({state.activePage, x1, y1, x2, y2}));
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    if (width > 0x10000 || height > 0x10000 || buffer.size() < ImageBytes(width, height)) {
        state.result = grError;  // too big for the format or for the buffer
        return;
    }
    buffer[0] = static_cast<std::uint8_t>(width - 1), buffer[1] = static_cast<std::uint8_t>((width - 1) >> 8);
    buffer[2] = static_cast<std::uint8_t>(height - 1), buffer[3] = static_cast<std::uint8_t>((height - 1) >> 8);
    const std::size_t strip = StripBytes(width);
    std::uint8_t* out = buffer.data() + 4;
    auto& page = ActivePageIn(x1, y1, x2, y2);
    if (x1 >= 0 && y1 >= 0 && x2 < Width && y2 < Height)
        if (ImageRows* kept = KeptRows(width, height)) {
            const std::uint64_t drawn = platform::surface::detail::display.drawn[state.activePage];
            if (kept->savedPage == state.activePage && kept->savedX == x1 && kept->savedY == y1 &&
                kept->savedDrawn == drawn) {
                CopyBytes(out, kept->planes.data(), kept->planes.size());
                return;
            }
            // Rows nothing has been drawn on since they were last saved or put
            // here are as kept.
            const int slot = static_cast<int>(kept - imageRows.data());
            const platform::surface::RowBits* drawnRows =
                platform::surface::DrawnRows(slot, state.activePage, x1, y1, x2, y2);
            for (int r = 0; r < height; ++r) {
                const bool drawnOn = !drawnRows || ((*drawnRows)[r / 64] >> (r % 64) & 1);
                if (!kept->known[r] || drawnOn)
                    ReadRow(&page[y1 + r][x1], width, strip, kept->Pixels(r), kept->Planes(r), !kept->known[r]);
                kept->known[r] = 1;
            }
            CopyBytes(out, kept->planes.data(), kept->planes.size());   // the rows as in an image, in one go
            kept->savedPage = state.activePage, kept->savedX = x1, kept->savedY = y1, kept->savedDrawn = drawn;
            platform::surface::Watch(slot, state.activePage, x1, y1, x2, y2);
            return;
        }
    // One row at a time: the pixels (0 outside the screen, and as padding)
    // into a whole number of 8-pixel groups, then four plane bytes per group.
    std::uint8_t* row = ScratchRow(strip);
    const int from = std::max(x1, 0), to = std::min(x2, Width - 1);
    for (int r = 0; r < height; ++r, out += 4 * strip) {
        const int y = y1 + r;
        FillBytes(row, 0, strip * 8);
        if (y >= 0 && y < Height && from <= to)
            CopyBytes(&row[from - x1], &page[y][from], static_cast<std::size_t>(to - from + 1));
        EncodeRow(row, out, strip);
    }
}

void PutImage(int x, int y, std::span<const std::uint8_t> buffer, int mode) {
    if (buffer.size() < 4) {
        state.result = grError;
        return;
    }
    const int width = (buffer[0] | buffer[1] << 8) + 1, height = (buffer[2] | buffer[3] << 8) + 1;
    if (Tracing()) Trace("put" + Fields({state.activePage, x, y, width, height, mode}));
    if (buffer.size() < ImageBytes(width, height) || mode < CopyPut || mode > 4) {
        state.result = grError;  // a buffer shorter than its own header says
        return;
    }
    const std::size_t strip = StripBytes(width);
    const int from = std::max(x, 0);
    const int to = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width - 1, Width - 1));
    if (from > to) return;
    ImageRows* kept = KeptRows(width, height);
    const int slot = kept ? static_cast<int>(kept - imageRows.data()) : 0;
    // A copy of a kept image to where it was last saved or put, wholly on the
    // screen: rows nothing has been drawn on since are there already.
    const bool whole = x >= 0 && y >= 0 && static_cast<long long>(x) + width <= Width &&
                       static_cast<long long>(y) + height <= Height;
    const platform::surface::RowBits* drawnRows =
        kept && mode == CopyPut && whole
            ? platform::surface::DrawnRows(slot, state.activePage, x, y, x + width - 1, y + height - 1)
            : nullptr;
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height - 1, Height - 1));
    auto& page = ActivePageIn(from, y, to, bottom);
    const std::uint8_t* in = buffer.data() + 4;
    // Mostly the image is the one kept, every row of it: one comparison of
    // the whole says so.
    const bool asKept = kept && std::find(kept->known.begin(), kept->known.end(), 0) == kept->known.end() &&
                        std::memcmp(kept->planes.data(), in, kept->planes.size()) == 0;
    const bool onlyDrawnRows = asKept && drawnRows;
    if (onlyDrawnRows) {
        // Then only the rows drawn on since go back, found a word at a time.
        for (std::size_t word = 0; word < std::size(*drawnRows); ++word)
            for (std::uint64_t rows = (*drawnRows)[word]; rows != 0; rows &= rows - 1) {
                const int r = static_cast<int>(64 * word) + std::countr_zero(rows);
                if (r < height) CopyBytes(&page[y + r][x], kept->Pixels(r), static_cast<std::size_t>(width));
            }
    }
    std::uint8_t* const scratch = kept ? nullptr : ScratchRow(strip);
    for (int r = 0; !onlyDrawnRows && r < height; ++r, in += 4 * strip) {
        const int dy = y + r;
        if (dy < 0 || dy >= Height) continue;
        std::uint8_t* row = scratch;
        if (kept) {
            row = kept->Pixels(r);
            if (!asKept && (!kept->known[r] || std::memcmp(kept->Planes(r), in, 4 * strip) != 0)) {
                DecodeRow(in, row, strip);
                CopyBytes(kept->Planes(r), in, 4 * strip);
                kept->savedPage = -1;
                // Set padding bits would come back from GetImage as clear ones.
                kept->known[r] = PaddingClear(in, width, strip);
            } else if (drawnRows && !((*drawnRows)[r / 64] >> (r % 64) & 1)) {
                continue;
            }
        } else {
            DecodeRow(in, row, strip);
        }
        PutRow(&page[dy][from], &row[from - x], to - from + 1, mode);
    }
    Drew(x, y, static_cast<long long>(x) + width - 1, static_cast<long long>(y) + height - 1);
    if (kept) {
        if (mode == CopyPut && whole)
            platform::surface::Watch(slot, state.activePage, x, y, x + width - 1, y + height - 1);
        else platform::surface::Watch(slot, -1, 0, 0, -1, -1);
    }
}

// --- Saved images -----------------------------------------------------------

// The rows are kept as pixels, what putting them back takes; the image's
// own format is made from them only when it is asked for (Bytes), which a
// game rarely does: the board picture saved every move is never converted,
// and its pixels are the only memory it takes.
struct SavedImage::Rows {
    int width = 0, height = 0;
    std::size_t strip = 0;
    std::vector<std::uint8_t> pixels;   // rows of strip * 8 pixels, the last few 0
    std::uint64_t serial = 0;           // which rows these are, for the watch
    // The same rows as GetImage writes them, once asked for and until the
    // pixels change.
    mutable std::vector<std::uint8_t> image;
    mutable bool imageKnown = false;

    Rows(int w, int h) : width(w), height(h), strip(StripBytes(w)) {
        pixels.assign(static_cast<std::size_t>(height) * strip * 8, 0);
    }
    std::uint8_t* Pixels(int r) { return &pixels[static_cast<std::size_t>(r) * strip * 8]; }
    const std::uint8_t* Pixels(int r) const { return &pixels[static_cast<std::size_t>(r) * strip * 8]; }
    std::span<const std::uint8_t> Image() const {
        if (imageKnown) return image;
        image.assign(ImageBytes(width, height), 0);
        image[0] = static_cast<std::uint8_t>(width - 1), image[1] = static_cast<std::uint8_t>((width - 1) >> 8);
        image[2] = static_cast<std::uint8_t>(height - 1), image[3] = static_cast<std::uint8_t>((height - 1) >> 8);
        for (int r = 0; r < height; ++r) EncodeRow(Pixels(r), &image[4 + static_cast<std::size_t>(r) * strip * 4], strip);
        imageKnown = true;
        return image;
    }
};

namespace {

// One watch slot of the surface follows the saved image last saved or put
// whole on the screen: rows nothing has been drawn on since are the same
// on the page and in the image.
constexpr int SavedImageSlot = platform::surface::WatchSlots - 1;
std::uint64_t watchedImage = 0, imageSerials = 0;

void WatchImage(const SavedImage::Rows& rows, int x, int y) {
    platform::surface::Watch(SavedImageSlot, state.activePage, x, y, x + rows.width - 1, y + rows.height - 1);
    watchedImage = rows.serial;
}

// The rows drawn on since the image was saved or put at (x, y) of the
// active page, or none when it was not or the watch cannot tell.
const platform::surface::RowBits* DrawnSince(const SavedImage::Rows& rows, int x, int y) {
    if (watchedImage != rows.serial) return nullptr;
    return platform::surface::DrawnRows(SavedImageSlot, state.activePage, x, y, x + rows.width - 1,
                                        y + rows.height - 1);
}

// Each row marked, found a word at a time.
template <class Visit>
void ForEachRow(const platform::surface::RowBits& marked, int height, Visit&& visit) {
    for (std::size_t word = 0; word < std::size(marked); ++word)
        for (std::uint64_t rows = marked[word]; rows != 0; rows &= rows - 1) {
            const int r = static_cast<int>(64 * word) + std::countr_zero(rows);
            if (r < height) visit(r);
        }
}

bool WhollyOnScreen(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && static_cast<long long>(x) + width <= Width &&
           static_cast<long long>(y) + height <= Height;
}

}  // namespace

SavedImage::SavedImage(std::span<const std::uint8_t> image) {
    if (image.size() < 4) return;
    const int width = (image[0] | image[1] << 8) + 1, height = (image[2] | image[3] << 8) + 1;
    if (image.size() < ImageBytes(width, height)) return;
    rows_ = std::make_shared<Rows>(width, height);
    rows_->serial = ++imageSerials;
    // Every bit of the bytes, the padding of the rows too, is a pixel's:
    // made again from the pixels, they are the same.
    for (int r = 0; r < height; ++r)
        DecodeRow(&image[4 + static_cast<std::size_t>(r) * rows_->strip * 4], rows_->Pixels(r), rows_->strip);
}

std::span<const std::uint8_t> SavedImage::Bytes() const {
    if (!rows_) return {};
    return rows_->Image();
}

void GetImage(int x1, int y1, int x2, int y2, SavedImage& image) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < 0 || y1 < 0 || x2 >= Width || y2 >= Height) {
        // Partly off the screen: saved as any rectangle, converted whole.
        const long long width = static_cast<long long>(x2) - x1 + 1, height = static_cast<long long>(y2) - y1 + 1;
        const bool fits = width <= 0x10000 && height <= 0x10000;
        std::vector<std::uint8_t> bytes(fits ? ImageBytes(static_cast<int>(width), static_cast<int>(height)) : 4);
        GetImage(x1, y1, x2, y2, bytes);   // too big: says so
        if (fits) image = SavedImage(bytes);
        return;
    }
    if (Tracing()) Trace("get" + Fields({state.activePage, x1, y1, x2, y2}));
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    std::shared_ptr<SavedImage::Rows>& rows = image.rows_;
    if (!rows || rows->width != width || rows->height != height) {
        rows = std::make_shared<SavedImage::Rows>(width, height);
        rows->serial = ++imageSerials;
    } else if (rows.use_count() > 1) {
        rows = std::make_shared<SavedImage::Rows>(*rows);   // the copies keep theirs
        rows->serial = ++imageSerials;
    }
    auto& page = ActivePageIn(x1, y1, x2, y2);
    auto read = [&](int r) {
        const std::uint8_t* source = &page[y1 + r][x1];
        std::uint8_t* pixels = rows->Pixels(r);
        if (std::memcmp(pixels, source, static_cast<std::size_t>(width)) == 0) return;
        CopyBytes(pixels, source, static_cast<std::size_t>(width));
        FillBytes(pixels + width, 0, rows->strip * 8 - static_cast<std::size_t>(width));
        rows->imageKnown = false;
    };
    if (const platform::surface::RowBits* drawn = DrawnSince(*rows, x1, y1)) ForEachRow(*drawn, height, read);
    else
        for (int r = 0; r < height; ++r) read(r);
    WatchImage(*rows, x1, y1);
}

void PutImage(int x, int y, const SavedImage& image, int mode) {
    const SavedImage::Rows* rows = image.rows_.get();
    if (!rows || !WhollyOnScreen(x, y, rows->width, rows->height) || mode < CopyPut || mode > 4)
        return PutImage(x, y, image.Bytes(), mode);
    if (Tracing()) Trace("put" + Fields({state.activePage, x, y, rows->width, rows->height, mode}));
    auto& page = ActivePageIn(x, y, x + rows->width - 1, y + rows->height - 1);
    auto put = [&](int r) { PutRow(&page[y + r][x], rows->Pixels(r), rows->width, mode); };
    const platform::surface::RowBits* drawn = mode == CopyPut ? DrawnSince(*rows, x, y) : nullptr;
    if (drawn) ForEachRow(*drawn, rows->height, put);
    else
        for (int r = 0; r < rows->height; ++r) put(r);
    Drew(x, y, static_cast<long long>(x) + rows->width - 1, static_cast<long long>(y) + rows->height - 1);
    // Copied, the rectangle is the image until something draws on it.
    if (mode == CopyPut) WatchImage(*rows, x, y);
}
