// The game's icon: player 1's first token on a white track square, drawn at
// any size. The token keeps its picture's proportions (three nested squares,
// 7, 5 and 3 units wide: black body, yellow ring, light magenta centre) and
// the square its black groove, so the icon looks like a piece of the board.
// The window icon and the installed theme icons both come from here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/host.h"

namespace platform::sdl {

inline constexpr int WindowIconSizes[] = {16, 32, 48, 64};

// size x size pixels, rows top to bottom, each 0xAARRGGBB.
inline std::vector<std::uint32_t> DrawIcon(int size) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, 0xFF000000u);
    auto fill = [&](int from, int to, int colour) {   // a centred square, [from, to)
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x)
                pixels[static_cast<std::size_t>(y) * size + x] = 0xFF000000u | EgaRgb[colour];
    };
    // The groove is at least one pixel, the cell fills the rest.
    const int groove = std::max(1, size / 16);
    fill(groove, size - groove, White);
    // The token's body is 9/16 of the icon; its ring and centre stay in step.
    const double unit = size * 9.0 / 16.0 / 7.0;
    auto edge = [&](double units) { return static_cast<int>(std::lround(size / 2.0 - units * unit)); };
    const struct { double halfWidth; int colour; } Layers[] = {
        {3.5, Black}, {2.5, Yellow}, {1.5, LightMagenta}};
    for (const auto& layer : Layers) fill(edge(layer.halfWidth), size - edge(layer.halfWidth), layer.colour);
    return pixels;
}

}  // namespace platform::sdl
