// The window's notice bar: it spans the window at any enlargement, shows the
// line in the text font's cells, and a line too long for the window ends in
// "..." inside it.
#include <gtest/gtest.h>

#include <string>

#include "hosts/window/notice_bar.h"
#include "platform/fonts.h"

namespace {

using namespace platform::sdl;

// The character whose 8 x 14 glyph is drawn in cell c of the bar, or 0 when
// the cell is blank or matches no single glyph.
char CellShows(const NoticeBarPixels& bar, int c) {
    constexpr int PadX = 6, PadY = 3;
    for (int ch = 33; ch < 127; ++ch) {
        bool same = true;
        for (int y = 0; y < 14 && same; ++y)
            for (int x = 0; x < 8 && same; ++x) {
                const int at = (PadY + y) * bar.width + PadX + c * 8 + x;
                const bool lit = (platform::fonts::Glyphs8x14[ch][y] >> (7 - x) & 1) != 0;
                same = (bar.argb[static_cast<std::size_t>(at)] == NoticeBarText) == lit;
            }
        if (same) return static_cast<char>(ch);
    }
    return 0;
}

std::string Shown(const NoticeBarPixels& bar, int cells) {
    std::string out;
    for (int c = 0; c < cells; ++c) out += CellShows(bar, c) ? CellShows(bar, c) : ' ';
    return out;
}

TEST(NoticeBar, SpansTheWindowAndShowsTheLine) {
    struct Case {
        std::string line;
        int windowWidth, scale;
        std::string shown;   // the first cells
    };
    const Case cases[] = {
        {"the server refused: not your turn", 800, 1, "the server refused: not your turn"},
        {"a\xE2\x80\x94" "b \xF0\x9F\x98\x80z", 1281, 2, "ab z"},   // a dash and an emoji the font lacks
        // 100 pixels: (100 - 12) / 8 = 11 cells, the last three the dots.
        {"the server refused: not your turn", 100, 1, "the serv..."},
        {"the server refused", 200, 2, "the serv..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " in " + std::to_string(c.windowWidth));
        const NoticeBarPixels bar = DrawNoticeBar(c.line, c.windowWidth, c.scale);
        EXPECT_GE(bar.width * c.scale, c.windowWidth);
        EXPECT_LT((bar.width - 1) * c.scale, c.windowWidth);
        EXPECT_EQ(bar.height, 20);
        ASSERT_EQ(bar.argb.size(), static_cast<std::size_t>(bar.width * bar.height));
        EXPECT_EQ(Shown(bar, static_cast<int>(c.shown.size())), c.shown);
        // Nothing is drawn past the window's last whole cell.
        const int cells = (bar.width - 12) / 8;
        for (int y = 0; y < bar.height; ++y)
            for (int x = 6 + cells * 8; x < bar.width; ++x)
                EXPECT_EQ(bar.argb[static_cast<std::size_t>(y * bar.width + x)], NoticeBarBackground);
    }
}

}  // namespace
