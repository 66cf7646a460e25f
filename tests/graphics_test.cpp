// The graphics surface: start-up, saved images in the four-plane format,
// clipping at the screen's edges, and the two independent pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/host.h"

namespace {

// Registration has to come before InitGraph, which otherwise fails with grFileNotFound. The ASSERT
// ends only this helper, so a test that calls it directly runs on after a failure, while a failure
// inside SetUp makes gtest skip the test body.
void StartGraphics() {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
}

int Pixel(int x, int y, int page = 0) { return platform::PagePixel(page, x, y); }

// Leaves the fill style changed for whatever draws next. Corners are inclusive, so equal corners
// paint a single pixel.
void Fill(int x1, int y1, int x2, int y2, int colour) {
    SetFillStyle(SolidFill, colour);
    Bar(x1, y1, x2, y2);
}

// A rectangle holding every colour, different in every row and column.
void PaintPattern(int x0, int y0, int width, int height) {
    // The formula is repeated in PatternColour, and the two must stay the same or every comparison
    // against the pattern fails.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Fill(x0 + x, y0 + y, x0 + x, y0 + y, (3 * x + 5 * y + x * y) % 16);
}
// Takes coordinates relative to the pattern's own corner, not the screen. For (5, 2) it gives 15 +
// 10 + 10 = 35, and 35 % 16 = 3.
int PatternColour(int x, int y) { return (3 * x + 5 * y + x * y) % 16; }

// Reads from the active page. The buffer must come from ImageSize with the same corners, because
// GetImage leaves a buffer that is too small untouched.
std::vector<std::uint8_t> Capture(int x1, int y1, int x2, int y2) {
    std::vector<std::uint8_t> buffer(ImageSize(x1, y1, x2, y2));
    GetImage(x1, y1, x2, y2, buffer);
    return buffer;
}

// Starting graphics anew before each test clears both pages and resets the drawing defaults, so no
// test sees another's pixels or styles.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override { StartGraphics(); }
};

TEST_F(Graphics, StartEntersTheTwoPageModeWithClearedPagesAndDefaults) {
    // Both pages and the text justification are spoiled first; SetUp has just cleared them, so
    // without this the checks below would pass even if a restart reset nothing.
    Fill(0, 0, 639, 349, Red);
    SetActivePage(1);
    Fill(0, 0, 639, 349, Red);
    SetTextJustify(CenterText, CenterText);

    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_EQ(driver, EGA);
    EXPECT_EQ(mode, EGAHi);
    EXPECT_TRUE(platform::InGraphicsMode());
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 349);
    int xasp = 0, yasp = 0;
    GetAspectRatio(xasp, yasp);
    EXPECT_EQ(xasp, 7750);
    EXPECT_EQ(yasp, 10000);
    EXPECT_EQ(Pixel(320, 175, 0), Black);
    EXPECT_EQ(Pixel(320, 175, 1), Black);

    // Page 0 active; white solid fill and white lines; the bitmap font at
    // left/top justification.
    Bar(10, 10, 11, 11);
    EXPECT_EQ(Pixel(10, 10, 0), White);
    Rectangle(20, 20, 30, 30);
    EXPECT_EQ(Pixel(20, 25, 0), White);
    OutTextXY(100, 100, "\xDB");  // the full block fills its 8 x 8 cell
    EXPECT_EQ(Pixel(100, 100), White);
    EXPECT_EQ(Pixel(107, 107), White);
    // With left/top justification the cell covers 100 to 107 in both directions, so 99 and 108 are
    // the nearest pixels that must stay black.
    EXPECT_EQ(Pixel(99, 100), Black);
    EXPECT_EQ(Pixel(100, 108), Black);
}

TEST_F(Graphics, RegistrationAcceptsOnlyTheBuiltInDriverAndFont) {
    EXPECT_GE(RegisterBGIdriver(BuiltInEgaVgaDriver()), 0);
    EXPECT_GE(RegisterBGIfont(BuiltInTriplexFont()), 0);
    EXPECT_EQ(GraphResult(), grOk);

    const char notADriver[] = "driver";
    EXPECT_LT(RegisterBGIdriver(notADriver), 0);
    EXPECT_EQ(GraphResult(), grInvalidDriver);
    EXPECT_EQ(GraphResult(), grOk);  // reading the result resets it
    EXPECT_LT(RegisterBGIfont(nullptr), 0);
    EXPECT_EQ(GraphResult(), grInvalidFont);
    // A valid driver is still no font: each registration call accepts only its own kind of data.
    EXPECT_LT(RegisterBGIfont(BuiltInEgaVgaDriver()), 0);
}

// Runs in a fresh process (below), where nothing has been registered yet.
[[noreturn]] void StartWithoutRegistering() {
    int driver = Detect;
    int mode = 0;
    InitGraph(driver, mode, "");
    // GraphResult is read just once, since reading resets it. The message is therefore looked up
    // from driver, where InitGraph has also put the error code.
    const bool failed = driver == grFileNotFound && GraphResult() == grFileNotFound &&
                        !platform::InGraphicsMode() && GraphErrorMsg(driver) == "Device driver file not found";
    // The verdict travels as the exit status, which is all the parent test sees. _Exit ends the
    // process without running static destructors or exit handlers.
    std::_Exit(failed ? 0 : 1);
}

TEST(GraphicsDeathTest, StartFailsWithoutARegisteredDriver) {
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // drivers registered by earlier tests in the parent are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutRegistering(), ::testing::ExitedWithCode(0), "");
}

TEST(GraphicsMessages, ErrorMessagesAreTheUsualTexts) {
    EXPECT_EQ(GraphErrorMsg(grOk), "No error");
    EXPECT_EQ(GraphErrorMsg(grNotDetected), "Graphics hardware not detected");
    EXPECT_EQ(GraphErrorMsg(grInvalidDriver), "Invalid device driver file");
    EXPECT_EQ(GraphErrorMsg(grInvalidFont), "Invalid font file");
    // Codes without a message of their own are covered too: each must still yield some text, and
    // the ban on dots rules out file names with an extension.
    for (int code = -20; code <= 0; ++code) {
        const std::string text = GraphErrorMsg(code);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('.'), std::string::npos) << text;  // names no file
    }
}

TEST_F(Graphics, CloseGraphLeavesGraphics) {
    CloseGraph();
    EXPECT_FALSE(platform::InGraphicsMode());
    CloseGraph();  // a second time does nothing
    EXPECT_FALSE(platform::InGraphicsMode());
}

TEST(ImageFormat, SizeIsTheHeaderAndFourPlaneStripsPerRow) {
    struct Case {
        int x1, y1, x2, y2;
        unsigned bytes;
    };
    // The size is 4 header bytes plus, for each row, 4 planes of the width rounded up to whole
    // bytes. 13 x 10 needs 2 bytes per plane, so 4 + 10 * 8 = 84; 369 x 286 needs 47, so 4 + 286 *
    // 188 = 53772. Widths 8 and 9 straddle the step from one byte to two, and the last case swaps
    // the corners of the first.
    for (Case c : {Case{100, 50, 112, 59, 84}, Case{0, 0, 368, 285, 53772}, Case{5, 5, 5, 5, 8},
                   Case{0, 0, 7, 0, 8}, Case{0, 0, 8, 0, 12}, Case{112, 59, 100, 50, 84}})
        EXPECT_EQ(ImageSize(c.x1, c.y1, c.x2, c.y2), c.bytes) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST_F(Graphics, GetImageWritesWidthHeightAndPlanesMostSignificantBitLeftmost) {
    Fill(200, 100, 200, 100, LightBlue);  // 9: intensity and blue
    Fill(212, 100, 212, 100, Brown);      // 6: red and green
    Fill(201, 109, 201, 109, White);      // 15: every plane
    const auto buffer = Capture(200, 100, 212, 109);
    ASSERT_EQ(buffer.size(), 84u);
    // The header stores width - 1 and height - 1, low byte first, so a 13 x 10 image reads 12 and
    // 9.
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 12);
    EXPECT_EQ(buffer[2] | buffer[3] << 8, 9);
    // Row 0: strips intensity, red, green, blue of two bytes each.
    const std::vector<std::uint8_t> row0(buffer.begin() + 4, buffer.begin() + 12);
    // Column 0 is bit 0x80 of a strip's first byte and column 12 is bit 0x08 of its second. Colour
    // 9 sets the former in intensity and blue, colour 6 the latter in red and green.
    EXPECT_EQ(row0, (std::vector<std::uint8_t>{0x80, 0x00, 0x00, 0x08, 0x00, 0x08, 0x80, 0x00}));
    // Each row takes 8 bytes, so row 9 starts at 4 + 72 = 76 and runs to the end. Its white pixel
    // in column 1 sets 0x40 in all four planes.
    const std::vector<std::uint8_t> row9(buffer.begin() + 4 + 9 * 8, buffer.end());
    EXPECT_EQ(row9, (std::vector<std::uint8_t>{0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00}));
}

TEST_F(Graphics, PutImageRestoresWhatGetImageSaved) {
    struct Case {
        int width, height, toX, toY;
    };
    // Widths 13, 369 and 17 end inside a byte, and targets 301, 3 and 7 start inside one, so both
    // the unused trailing bits and the shifting are exercised.
    for (Case c : {Case{13, 10, 301, 203}, Case{369, 286, 3, 1}, Case{8, 1, 7, 300}, Case{17, 3, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Fill(0, 0, 639, 349, Black);
        PaintPattern(0, 0, c.width, c.height);
        const auto buffer = Capture(0, 0, c.width - 1, c.height - 1);
        Fill(0, 0, 639, 349, Yellow);
        PutImage(c.toX, c.toY, buffer, CopyPut);
        // Mismatches are counted and checked once, so a broken image gives one failure rather than
        // one per pixel.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) wrong += Pixel(c.toX + x, c.toY + y) != PatternColour(x, y);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(Pixel(c.toX + c.width, c.toY), Yellow);  // nothing beyond the image
        if (c.toX > 0) {
            EXPECT_EQ(Pixel(c.toX - 1, c.toY), Yellow);
        }
        EXPECT_EQ(Pixel(c.toX, c.toY + c.height), Yellow);
    }
}

TEST_F(Graphics, ExclusiveOrWorksOnColourIndicesAndTwiceRestores) {
    Fill(0, 0, 12, 9, Magenta);  // 5
    const auto token = Capture(0, 0, 12, 9);
    Fill(100, 100, 130, 130, Cyan);  // 3
    PaintPattern(105, 104, 20, 20);
    PutImage(103, 102, token, XorPut);
    // The indices are combined bit by bit: 3 ^ 5 = 6.
    EXPECT_EQ(Pixel(103, 102), Cyan ^ Magenta);
    EXPECT_EQ(Pixel(110, 106), PatternColour(5, 2) ^ Magenta);
    // The image covers columns 103 to 115, so 116 is the first one past it.
    EXPECT_EQ(Pixel(116, 102), Cyan);  // beyond the 13 x 10 image
    PutImage(103, 102, token, XorPut);
    EXPECT_EQ(Pixel(103, 102), Cyan);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(105 + x, 104 + y), PatternColour(x, y));
}

TEST_F(Graphics, BarsAreInclusiveAndClippedWhateverTheCorners) {
    struct Case {
        int x1, y1, x2, y2;
        int left, top, right, bottom;  // what is painted; right < left when nothing
    };
    // A bar wholly off the screen must paint nothing, not a line along the nearest edge; its
    // expected area 1, 1, 0, 0 contains no pixel. The last case has corners whose difference does
    // not fit in 16 bits.
    for (Case c : {Case{10, 20, 30, 40, 10, 20, 30, 40}, Case{30, 40, 10, 20, 10, 20, 30, 40},
                   Case{-10, -10, 5, 5, 0, 0, 5, 5}, Case{630, 340, 700, 400, 630, 340, 639, 349},
                   Case{0, 0, 640, 350, 0, 0, 639, 349}, Case{-50, -50, -10, -10, 1, 1, 0, 0},
                   Case{1000, 10, 2000, 20, 1, 1, 0, 0}, Case{-32768, -32768, 32767, 32767, 0, 0, 639, 349}}) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        Fill(0, 0, 639, 349, Black);
        Fill(c.x1, c.y1, c.x2, c.y2, Green);
        int wrong = 0;
        for (int y = 0; y < 350; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                wrong += Pixel(x, y) != (inside ? Green : Black);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Graphics, RectangleIsAOnePixelOutline) {
    SetColor(LightGreen);
    SetLineStyle(SolidLn, 0, NormWidth);
    Rectangle(0, 324, 639, 336);
    for (int x : {0, 1, 320, 639}) {
        EXPECT_EQ(Pixel(x, 324), LightGreen);
        EXPECT_EQ(Pixel(x, 336), LightGreen);
        EXPECT_EQ(Pixel(x, 323), Black);
        EXPECT_EQ(Pixel(x, 337), Black);
    }
    EXPECT_EQ(Pixel(0, 330), LightGreen);
    EXPECT_EQ(Pixel(639, 330), LightGreen);
    EXPECT_EQ(Pixel(1, 330), Black);
    EXPECT_EQ(Pixel(320, 330), Black);
    Rectangle(-5, -5, 700, 400);  // entirely outside: nothing, and no harm
    EXPECT_EQ(Pixel(0, 0), Black);
}

TEST_F(Graphics, ImagesAreClippedAndBuffersAreNeverOverrun) {
    Fill(0, 0, 12, 9, LightRed);
    const auto token = Capture(0, 0, 12, 9);
    Fill(0, 0, 639, 349, Black);
    // The first two positions hang over opposite corners: at (-6, -4) only columns 0 to 6 and rows
    // 0 to 5 remain visible. The other two lie wholly outside and must leave no mark.
    for (auto [x, y] : {std::pair{633, 345}, std::pair{-6, -4}, std::pair{-100, 100}, std::pair{700, -50}})
        PutImage(x, y, token, CopyPut);
    EXPECT_EQ(Pixel(639, 349), LightRed);
    EXPECT_EQ(Pixel(633, 345), LightRed);
    EXPECT_EQ(Pixel(632, 345), Black);
    EXPECT_EQ(Pixel(0, 0), LightRed);
    EXPECT_EQ(Pixel(6, 5), LightRed);
    EXPECT_EQ(Pixel(7, 5), Black);
    EXPECT_EQ(Pixel(6, 6), Black);

    // Outside the screen a capture reads colour 0.
    Fill(0, 0, 639, 349, White);
    // The first three columns and first two rows of this 8 x 4 capture are off the screen. Put
    // back at (100, 100), screen pixel (0, 0) therefore lands on (103, 102).
    const auto corner = Capture(-3, -2, 4, 1);
    Fill(0, 0, 639, 349, Blue);
    PutImage(100, 100, corner, CopyPut);
    EXPECT_EQ(Pixel(102, 101), Black);
    EXPECT_EQ(Pixel(103, 102), White);
    EXPECT_EQ(Pixel(106, 103), White);

    // A buffer too small for the rectangle is left alone.
    std::vector<std::uint8_t> small(83, 0xAB);
    // One byte short of the 84 needed. The 0xAB filling would reveal even a header written before
    // the size was checked.
    GetImage(0, 0, 12, 9, std::span(small).first(83));
    EXPECT_EQ(small, std::vector<std::uint8_t>(83, 0xAB));
    EXPECT_NE(GraphResult(), grOk);

    // A buffer shorter than its own header says draws nothing.
    const std::vector<std::uint8_t> truncated(token.begin(), token.end() - 1);
    PutImage(200, 200, truncated, CopyPut);
    EXPECT_EQ(Pixel(200, 200), Blue);
    // Three bytes cannot hold the 4-byte header, so the image's size must not be read from them.
    PutImage(200, 200, std::span<const std::uint8_t>(token.data(), 3), CopyPut);
    EXPECT_EQ(Pixel(200, 200), Blue);
}

TEST_F(Graphics, PagesAreDrawnAndShownIndependently) {
    const std::uint64_t before = platform::ScreenVersion();
    SetActivePage(1);
    Fill(0, 0, 639, 349, Red);
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetColor(Yellow);
    OutTextXY(320, 150, "DO YOU WANT TO QUIT?");
    EXPECT_EQ(Pixel(5, 5, 0), Black);
    EXPECT_EQ(Pixel(5, 5, 1), Red);

    std::vector<std::uint8_t> screen(640 * 350);
    platform::RenderVisible(screen);
    // The rendered screen holds one colour index per byte, row after row, so pixel (x, y) is at y
    // * 640 + x.
    EXPECT_EQ(screen[5 * 640 + 5], Black);  // page 0 still shows
    SetVisualPage(1);
    // Nothing has been drawn on page 1 since it was filled, but showing it changes the picture.
    // Whether drawing on the hidden page alone changes the version is not checked here.
    EXPECT_NE(platform::ScreenVersion(), before);
    platform::RenderVisible(screen);
    EXPECT_EQ(screen[5 * 640 + 5], Red);

    // Drawing on the shown page changes the picture's version.
    const std::uint64_t shown = platform::ScreenVersion();
    Fill(0, 0, 3, 3, Green);
    EXPECT_NE(platform::ScreenVersion(), shown);
}

TEST_F(Graphics, TextPaintsOnlyItsStrokes) {
    Fill(0, 0, 639, 349, Cyan);
    SetColor(White);
    for (int font : {DefaultFont, TriplexFont}) {
        SetTextStyle(font, HorizDir, font == DefaultFont ? 1 : 2);
        SetTextJustify(CenterText, CenterText);
        // The font number, 0 or 1, also spaces the lines: the bitmap text is centred on y = 100
        // and the Triplex text on y = 200.
        OutTextXY(320, 100 + 100 * font, "Your Card");
    }
    int white = 0, other = 0;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x) {
            const int p = Pixel(x, y);
            white += p == White;
            // Any third colour counts here, so a background box or blended edges would fail the
            // test.
            other += p != White && p != Cyan;
        }
    EXPECT_GT(white, 100);
    EXPECT_EQ(other, 0);
    // The 8 x 8 text centred on (320, 100): 9 characters, 72 x 8 pixels.
    SetTextStyle(DefaultFont, HorizDir, 1);
    // The loop ends with the Triplex style set, so the default font must be chosen again before
    // measuring.
    EXPECT_EQ(TextWidth("Your Card"), 72);
    EXPECT_EQ(TextHeight("Your Card"), 8);
    bool inkOutside = false;
    // 72 pixels centred on 320 span 284 to 355, and 8 rows centred on 100 span 96 to 103. The
    // window stops at row 119 to keep clear of the Triplex text.
    for (int y = 80; y < 120; ++y)
        for (int x = 250; x < 390; ++x)
            if (Pixel(x, y) == White && (x < 284 || x > 355 || y < 96 || y > 103)) inkOutside = true;
    EXPECT_FALSE(inkOutside);
}

}  // namespace

#include "hosts/headless/session.h"

namespace {

// A plain TEST, not the fixture, because the session must exist before graphics start for the
// "graphics" line to be recorded.
TEST(GraphicsTrace, EveryDrawingCallIsTracedAsTheCallerGaveIt) {
    platform::headless::Session session("");
    StartGraphics();
    SetActivePage(1);
    SetVisualPage(1);
    SetFillStyle(SolidFill, Red);
    Bar(638, 308, 372, -2);
    SetColor(LightGreen);
    Rectangle(0, 324, 639, 336);
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetTextJustify(CenterText, CenterText);
    SetColor(Yellow);
    OutTextXY(502, 70, "OOPS !  Try Another");
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(LeftText, CenterText);
    OutTextXY(20, 30, "\xC9\"x\"");
    const auto token = Capture(0, 0, 12, 9);
    PutImage(-3, 5, token, XorPut);
    CloseGraph();
    // Colour, style and justification calls leave no lines of their own; their values appear in
    // the drawing that uses them. Bar corners stay unsorted and unclipped, the put line takes its
    // 13 x 10 size from the image header, and the byte 0xC9 and the quotes are escaped.
    EXPECT_EQ(session.Events(), (std::vector<std::string>{
                                    "graphics",
                                    "active 1",
                                    "visual 1",
                                    "bar 1 638 308 372 -2 4",
                                    "rect 1 0 324 639 336 10",
                                    "text 1 502 70 1 2 1 1 14 \"OOPS !  Try Another\"",
                                    "text 1 20 30 0 1 0 1 14 \"\\u00c9\\\"x\\\"\"",
                                    "get 1 0 0 12 9",
                                    "put 1 -3 5 13 10 1",
                                    "closegraph",
                                }));
}

}  // namespace
