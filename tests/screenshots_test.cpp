// The 4:3 screenshot: columns doubled, each row the average of the stretch
// of 640 x 350 rows it covers, as a monitor spread them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "hosts/window/screenshots.h"
#include "hosts/shared/window_geometry.h"

namespace {

using namespace platform::sdl;

std::uint32_t At(const std::vector<std::uint32_t>& picture, int x, int y) {
    return picture[static_cast<std::size_t>(y) * MonitorWidth + x];
}

TEST(MonitorScreenshot, OneColourStaysExactlyThatColour) {
    std::vector<std::uint8_t> indices(PictureWidth * PictureHeight, LightMagenta);
    std::vector<std::uint32_t> picture = MonitorPicture(indices);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(MonitorWidth) * MonitorHeight);
    for (std::uint32_t pixel : picture) ASSERT_EQ(pixel, 0xFF55FFu);
}

TEST(MonitorScreenshot, RowsBlendWhereTheyMeetAndColumnsDouble) {
    // Black and white rows taking turns; column 1 white all the way down.
    std::vector<std::uint8_t> indices(PictureWidth * PictureHeight);
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            indices[static_cast<std::size_t>(y) * PictureWidth + x] = (y % 2 || x == 1) ? White : Black;
    std::vector<std::uint32_t> picture = MonitorPicture(indices);
    struct Case {
        int y;
        std::uint32_t expected;
    };
    // Row 0 lies inside source row 0; row 2 takes 260/350 of row 0 and
    // 90/350 of row 1; row 3 lies inside row 1; the last inside row 349.
    for (Case c : {Case{0, 0x000000}, Case{2, 0x424242}, Case{3, 0xFFFFFF}, Case{959, 0xFFFFFF}}) {
        EXPECT_EQ(At(picture, 0, c.y), c.expected) << "row " << c.y;
        EXPECT_EQ(At(picture, 1, c.y), c.expected) << "row " << c.y;
        EXPECT_EQ(At(picture, 2, c.y), 0xFFFFFFu) << "row " << c.y;   // source column 1
        EXPECT_EQ(At(picture, 3, c.y), 0xFFFFFFu) << "row " << c.y;
    }
}

}  // namespace
