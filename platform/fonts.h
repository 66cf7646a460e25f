// The fonts built into the program (generated at build time by tools/fontgen).
// Internal to the platform layer (and the window's own notice bar).
#pragma once

#include <cstdint>

namespace platform::fonts {

// The PC character set in 8 x 8 and 8 x 14 cells, one byte per row, most
// significant bit leftmost, indexed by the code page 437 byte.
extern const std::uint8_t Glyphs8x8[256][8];
extern const std::uint8_t Glyphs8x14[256][14];

// The stroked Triplex font by code page 437 byte: the printable characters
// 32..126, the accented letters and the sharp s; a glyph with neither points
// nor advance is one the font lacks. Coordinates
// are font units: x relative to the glyph's centre line, y growing downwards
// with the capitals from -12 to the baseline at 9 and descenders to 16.
inline constexpr int TriplexPenUp = -128;      // an x of this value lifts the pen
inline constexpr int TriplexCapTop = -12, TriplexBaseline = 9, TriplexDescent = 16;
struct TriplexGlyph {
    std::int8_t left, right;     // the advance runs from left to right
    std::uint16_t first, count;  // the glyph's points in TriplexPoints
};
extern const TriplexGlyph TriplexGlyphs[256];
extern const std::int8_t TriplexPoints[][2];

}  // namespace platform::fonts
