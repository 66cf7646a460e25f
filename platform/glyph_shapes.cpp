// Rasterising a stroked glyph, shared by the program and its build-time
// generator of the glyphs' shapes.
#include "platform/glyph_shapes.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace platform::glyphs {
namespace {

// A solid line one pixel thick, each pixel as the graphics surface's line
// walk plots it, set in rows of bits (stride bytes a row, the lowest bit the
// leftmost pixel) with (0, 0) at the first; the ends are not negative.
void SetLineBits(std::uint8_t* bits, int stride, int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const std::ptrdiff_t rowStep = sy * static_cast<std::ptrdiff_t>(stride);
    std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(y0) * stride;
    int err = dx + dy;
    for (;;) {
        const auto column = static_cast<unsigned>(x0);
        row[column / 8] |= static_cast<std::uint8_t>(1u << (column % 8));
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy, row += rowStep;
    }
}

}  // namespace

Shape Rasterise(const fonts::TriplexGlyph& glyph, StrokeScale scale, int anchorTwice, int phase,
                std::vector<std::uint8_t>& bits) {
    using namespace fonts;
    // The points first: every point is inked, and a line inks nothing beyond
    // its ends, so they give the bounds.
    struct Point {
        int x, y;
        bool joined;   // a line from the point before
    };
    static std::vector<Point> points;
    points.clear();
    Shape shape;
    bool penDown = false;
    for (int i = glyph.first; i < glyph.first + glyph.count; ++i) {
        if (TriplexPoints[i][0] == TriplexPenUp) {
            penDown = false;
            continue;
        }
        const int x = FloorDiv(phase + static_cast<long long>(TriplexPoints[i][0] - glyph.left) * scale.x + 500, 1000);
        const int y = FloorDiv(static_cast<long long>(2 * TriplexPoints[i][1] - anchorTwice) * scale.y + 1000, 2000);
        points.push_back({x, y, penDown});
        if (shape.right < shape.left) shape.left = shape.right = x, shape.top = shape.bottom = y;
        shape.left = std::min(shape.left, x), shape.right = std::max(shape.right, x);
        shape.top = std::min(shape.top, y), shape.bottom = std::max(shape.bottom, y);
        penDown = true;
    }
    if (points.empty()) return shape;   // a blank: no pixels, no bounds
    const int stride = shape.Stride();
    const std::size_t first = bits.size();
    bits.resize(first + static_cast<std::size_t>(stride * (shape.bottom - shape.top + 1)));
    std::uint8_t* rows = bits.data() + first;
    for (Point& point : points) point.x -= shape.left, point.y -= shape.top;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Point& from = points[k].joined ? points[k - 1] : points[k];
        SetLineBits(rows, stride, from.x, from.y, points[k].x, points[k].y);
    }
    return shape;
}

}  // namespace platform::glyphs
