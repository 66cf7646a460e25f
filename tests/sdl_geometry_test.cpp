// Where the window backend puts the 640 x 350 picture: 4:3, letterboxed,
// enlarged by whole multiples before the smooth step.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/shared/window_geometry.h"

namespace {

using namespace platform::sdl;

TEST(SdlWindowGeometry, PictureIsFourByThreeCentredInAnyWindow) {
    struct Case {
        int w, h;
        Rect expected;
    };
    for (Case c : {Case{640, 480, {0, 0, 640, 480}},
                   Case{1920, 1080, {240, 0, 1440, 1080}},   // bars left and right
                   Case{800, 1000, {0, 200, 800, 600}},      // bars above and below
                   Case{1279, 960, {0, 0, 1279, 959}},       // odd sizes round down
                   Case{0, 0, {0, 0, 1, 1}}}) {              // minimised
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(FitPicture(c.w, c.h), c.expected);
    }
}

TEST(SdlWindowGeometry, WholeMultiplesCoverThePictureWithinTextureLimits) {
    struct Case {
        Rect destination;
        int maxTexture;
        Multiples expected;
    };
    for (Case c : {Case{{0, 0, 640, 480}, 8192, {1, 2}},
                   Case{{0, 0, 1280, 960}, 8192, {2, 3}},
                   Case{{240, 0, 1440, 1080}, 8192, {3, 4}},
                   Case{{0, 0, 320, 240}, 8192, {1, 1}},      // shrunk: no enlargement
                   Case{{0, 0, 7680, 5760}, 4096, {6, 11}}}) { // capped by the texture size
        EXPECT_EQ(UpscaleMultiples(c.destination, c.maxTexture, c.maxTexture), c.expected)
            << c.destination.w << "x" << c.destination.h;
    }
}

// A window shows only what changed: the part of the picture that differs,
// and the window pixels it reaches once scaled and smoothed.
TEST(SdlWindowGeometry, ChangedPartHoldsEveryDifferingPixelAndNoMore) {
    const std::vector<std::uint8_t> before(PictureWidth * PictureHeight, 1);
    auto changed = [&before](std::initializer_list<std::pair<int, int>> pixels) {
        std::vector<std::uint8_t> after = before;
        for (auto [x, y] : pixels) after[static_cast<std::size_t>(y) * PictureWidth + x] = 14;
        return ChangedPart(before, after);
    };
    EXPECT_EQ(changed({}).w, 0);
    EXPECT_EQ(changed({{0, 0}}), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(changed({{639, 349}}), (Rect{639, 349, 1, 1}));
    // The cursor's two lines in the cell of column 3, row 2 of the text screen.
    EXPECT_EQ(changed({{16, 25}, {23, 25}, {16, 26}, {23, 26}}), (Rect{16, 25, 8, 2}));
    // The left edge from one row, the right from another.
    EXPECT_EQ(changed({{100, 10}, {5, 200}, {600, 40}}), (Rect{5, 10, 596, 191}));
}

TEST(SdlWindowGeometry, PartReachesItsScaledPixelsAndOneMoreEachSideWithinThePicture) {
    struct Case {
        Rect part, destination, expected;
    };
    for (Case c : {Case{{0, 0, 640, 350}, {240, 0, 1440, 1080}, {240, 0, 1440, 1080}},   // all of it
                   Case{{16, 25, 8, 2}, {0, 0, 640, 350}, {15, 24, 10, 4}},            // unscaled
                   Case{{16, 25, 8, 2}, {0, 0, 640, 480}, {15, 33, 10, 6}},            // 35:48 pixels
                   Case{{16, 25, 8, 2}, {240, 0, 1440, 1080}, {275, 76, 20, 9}},       // fullscreen
                   Case{{636, 348, 4, 2}, {240, 0, 1440, 1080}, {1670, 1072, 10, 8}}}) {  // the corner
        SCOPED_TRACE(testing::Message() << c.part.x << "," << c.part.y << " in " << c.destination.w);
        EXPECT_EQ(PartInWindow(c.part, c.destination), c.expected);
    }
}

TEST(SdlWindowGeometry, DefaultWindowIsTheLargestWholeMultipleOnTheDesktop) {
    EXPECT_EQ(DefaultWindowScale(1920, 1040), 2);
    EXPECT_EQ(DefaultWindowScale(1280, 1024), 2);
    EXPECT_EQ(DefaultWindowScale(1366, 728), 1);
    EXPECT_EQ(DefaultWindowScale(3840, 2120), 4);
    EXPECT_EQ(DefaultWindowScale(800, 500), 1);  // never below 1
}

TEST(SdlWindowGeometry, TooLargeAWindowShrinksToTheDesktopKeepingFourByThree) {
    struct Case {
        Size wanted;
        int usableW, usableH;
        Size expected;
    };
    for (Case c : {Case{{1280, 960}, 1920, 1040, {1280, 960}},     // fits: as asked
                   Case{{1920, 1440}, 1600, 1200, {1536, 1152}},   // clamped by the height
                   Case{{1920, 1440}, 1024, 2000, {1024, 768}},    // clamped by the width
                   Case{{1920, 1440}, 1024, 768, {960, 720}},
                   Case{{640, 480}, 200, 100, {320, 240}}}) {      // never below half size
        SCOPED_TRACE(testing::Message() << c.wanted.w << "x" << c.wanted.h << " on " << c.usableW
                                        << "x" << c.usableH);
        EXPECT_EQ(FitWindow(c.wanted, c.usableW, c.usableH), c.expected);
    }
}

}  // namespace
