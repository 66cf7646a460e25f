// Where the window backend puts the 640 x 350 picture: 4:3, letterboxed,
// enlarged by whole multiples before the smooth step.
#include <gtest/gtest.h>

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
