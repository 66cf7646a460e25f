/*
 * Turns one line of text into a small ARGB bitmap, cutting the line to the window's width and
 * leaving the enlargement to the caller.
 */
#include "hosts/window/notice_bar.h"

#include <algorithm>
#include <string>

#include "hosts/shared/text_input.h"
#include "platform/fonts.h"

namespace platform::sdl {
namespace {

constexpr int CellWidth = 8, CellHeight = 14;
constexpr int PadX = 6, PadY = 3;

}  // namespace

int NoticeBarScale(int windowHeight) { return std::max(1, windowHeight / 480); }

NoticeBarPixels DrawNoticeBar(std::string_view line, int windowWidth, int scale) {
    scale = std::max(1, scale);
    NoticeBarPixels bar;
    // Rounded up so that the enlarged bar reaches the right edge: 1001 pixels at scale 2 give 501,
    // not 500.
    bar.width = std::max(1, (windowWidth + scale - 1) / scale);
    bar.height = CellHeight + 2 * PadY;
    bar.argb.assign(static_cast<std::size_t>(bar.width) * static_cast<std::size_t>(bar.height), NoticeBarBackground);

    std::string cells = KeysFromText(line);   // code page 437 bytes
    // A bar 320 wide holds (320 - 12) / 8 = 38 characters, so a longer line keeps 35 and gets
    // three dots. With three cells or fewer, only dots remain.
    const int fits = std::max(0, (bar.width - 2 * PadX) / CellWidth);
    if (static_cast<int>(cells.size()) > fits) {
        cells.resize(static_cast<std::size_t>(std::max(0, fits - 3)));
        cells.append(static_cast<std::size_t>(std::min(3, fits)), '.');
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::uint8_t* glyph = fonts::Glyphs8x14[static_cast<unsigned char>(cells[c])];
        for (int y = 0; y < CellHeight; ++y)
            for (int x = 0; x < CellWidth; ++x)
                if ((glyph[y] >> (7 - x) & 1) != 0)
                    bar.argb[static_cast<std::size_t>((PadY + y) * bar.width + PadX + static_cast<int>(c) * CellWidth + x)] =
                        NoticeBarText;
    }
    return bar;
}

}  // namespace platform::sdl
