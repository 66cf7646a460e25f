// The shapes of the stroked font's glyphs as they land on the screen, in
// rows of bits: rasterised at run time, or built into the program when it is
// built (tools/glyphgen) for the sizes and the placing the game draws with,
// so that a run does not rasterise them. Internal to the platform layer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fonts.h"

namespace platform::glyphs {

// Triplex scale per size, in thousandths of a font unit per pixel: x, then y
// a little smaller for the tall pixels of the 640 x 350 screen. Sizes 1 to 5
// are chosen so that every text of the game fits where it is drawn.
struct StrokeScale {
    int x, y;
};
inline constexpr StrokeScale TriplexScales[11] = {
    {900, 800},                                                       // 0: as size 4
    {500, 440},  {600, 530},  {720, 640},  {900, 800},  {1400, 1240},  // 1..5
    {1700, 1500}, {2000, 1760}, {2300, 2030}, {2600, 2290}, {2900, 2550}};

inline int FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}

// A glyph's pixels drawn with its pen `phase` thousandths of a pixel right of
// (0, 0), and (0, 0) anchorTwice / 2 font units down from the font's origin:
// their bounds, and rows of (right - left + 8) / 8 bytes from the top, the
// lowest bit the leftmost pixel. A glyph with no points has no pixels.
struct Shape {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Stride() const { return (right - left + 8) / 8; }
};
// Appends the shape's rows to bits.
Shape Rasterise(const fonts::TriplexGlyph& glyph, StrokeScale scale, int anchorTwice, int phase,
                std::vector<std::uint8_t>& bits);

// Built into the program: every glyph at sizes 1 to BuiltSizes, centred
// vertically on its capitals, at every phase its size can put it at (the
// multiples of the greatest common divisor of its x scale and 1000).
inline constexpr int BuiltSizes = 5;
inline constexpr int BuiltAnchorTwice = fonts::TriplexCapTop + fonts::TriplexBaseline;
struct BuiltShape {
    std::int8_t left, top, right, bottom;   // no pixels when right < left
    std::uint32_t first;                    // in BuiltShapeBits
};
extern const BuiltShape BuiltShapes[];
extern const std::uint8_t BuiltShapeBits[];

constexpr int PhaseStep(int size) {
    int a = TriplexScales[size].x, b = 1000;
    while (b != 0) {
        const int r = a % b;
        a = b, b = r;
    }
    return a;
}
// Where a size's shapes start in BuiltShapes: 256 characters, each with
// its phases in order.
constexpr int BuiltFirst(int size) {
    int first = 0;
    for (int s = 1; s < size; ++s) first += 256 * (1000 / PhaseStep(s));
    return first;
}
inline constexpr int BuiltCount = BuiltFirst(BuiltSizes + 1);
inline int BuiltIndex(int size, unsigned char c, int phase) {
    return BuiltFirst(size) + c * (1000 / PhaseStep(size)) + phase / PhaseStep(size);
}

}  // namespace platform::glyphs
