// A line the window shows over its picture, the way it is seen in every mode
// (a refusal from the table's server, which the title alone cannot show in
// fullscreen): a bar across the foot of the window, drawn by the window
// itself in the machine's 8 x 14 text font. It is never part of the game's
// picture, so screenshots and every output of the game stay as they are.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::sdl {

inline constexpr std::uint32_t NoticeBarBackground = 0xFF202838;   // ARGB; no colour of the game's picture
inline constexpr std::uint32_t NoticeBarText = 0xFFF0E8C8;
// How long a notice stays over the picture unless it is taken away sooner.
inline constexpr double NoticeBarShownMs = 5000;

struct NoticeBarPixels {
    int width = 0, height = 0;          // in the bar's own pixels, before enlarging
    std::vector<std::uint32_t> argb;    // row after row
};

// The bar's own pixels for a window `windowWidth` pixels wide, to be
// enlarged `scale` times (so its width covers the window): the line in
// UTF-8, each character the PC character set has drawn in its 8 x 14 cell
// (the others left out), cut short with "..." where the window is too narrow.
NoticeBarPixels DrawNoticeBar(std::string_view line, int windowWidth, int scale);

// How many times the bar is enlarged in a window this many pixels high.
int NoticeBarScale(int windowHeight);

}  // namespace platform::sdl
