// The text console: windows, the cursor, wrapping and scrolling, clearing in
// the background colour, and writes that land on page 0 in graphics mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"

namespace {

// Rows count from 1 here, as in GotoXY, while the list counts from 0; at() throws for a row off
// the screen instead of reading past it. Blank cells at the end of a row are not part of the
// string, so an empty row compares equal to "".
std::string Line(int row) { return platform::TextScreenLines().at(row - 1); }

// Foreground and background of a text cell, read from the shown picture: the
// cell's top-left pixel row is blank in every glyph used here.
std::vector<std::uint8_t> Screen() {
    // One byte per pixel, line after line: 80 columns of 8 pixels by 25 rows of 14 lines make 640
    // x 350, and the offsets in these tests are worked out from that.
    std::vector<std::uint8_t> screen(640 * 350);
    platform::RenderVisible(screen);
    return screen;
}
int CellBackground(const std::vector<std::uint8_t>& screen, int column, int row) {
    return screen[(14 * (row - 1)) * 640 + 8 * (column - 1)];
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        // A test may end with graphics still open, so that is closed first; TextMode then gives
        // the next test the full window, the cursor at (1, 1) and the default colours.
        CloseGraph();
        TextMode(CO80);
    }
};

TEST_F(Console, TextModeClearsTheScreenToLightGreyOnBlack) {
    Write("some text");
    // Set just before the mode change, so that the black pixel beside the block below proves the
    // background was reset and not merely the text wiped.
    TextBackground(Blue);
    TextMode(CO80);
    EXPECT_FALSE(platform::InGraphicsMode());
    EXPECT_EQ(platform::TextScreenLines(), std::vector<std::string>(25));
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    Write("\xDB");  // a full block shows the foreground colour
    const auto screen = Screen();
    EXPECT_EQ(screen[5 * 640 + 3], LightGray);
    EXPECT_EQ(screen[5 * 640 + 11], Black);
    EXPECT_EQ(Line(1), "\xDB");
}

TEST_F(Console, TheCursorMovesInsideTheWindow) {
    Window(21, 8, 60, 17);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    // The window starts at column 21, row 8, so its (5, 2) is screen cell (25, 9): string offset
    // 24 of Line(9).
    GotoXY(5, 2);
    Write("Who");
    EXPECT_EQ(Line(9).substr(24), "Who");
    EXPECT_EQ(WhereX(), 8);
    EXPECT_EQ(WhereY(), 2);

    // The window is 40 columns by 10 rows, so column 41, row 11 and column 0 each fall just
    // outside, and the cursor stays where "Who" left it.
    GotoXY(41, 1);  // outside the window: ignored
    GotoXY(1, 11);
    GotoXY(0, 1);
    EXPECT_EQ(WhereX(), 8);
    EXPECT_EQ(WhereY(), 2);

    // The first has its left edge beyond its right, the second starts at column 0 and the third
    // ends at column 81 of an 80 column screen.
    Window(10, 10, 5, 12);  // invalid: ignored, window and cursor unchanged
    Window(0, 1, 80, 25);
    Window(1, 1, 81, 25);
    EXPECT_EQ(WhereX(), 8);
    // The far corner of the 40 x 10 window: reachable from its origin only because the three bad
    // calls left the size as it was.
    GotoXY(40, 10);
    EXPECT_EQ(WhereX(), 40);
    EXPECT_EQ(WhereY(), 10);
}

TEST_F(Console, WritingWrapsAtTheWindowsRightEdgeAndHonoursReturnAndLineFeed) {
    // Five columns by four rows. Five of the seven letters fill the first row and two wrap, which
    // leaves the cursor at (3, 2).
    Window(10, 5, 14, 8);
    Write("abcdefg");
    EXPECT_EQ(Line(5), std::string(9, ' ') + "abcde");
    EXPECT_EQ(Line(6), std::string(9, ' ') + "fg");
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 2);
    // The x lands in column 3, the return goes back to column 1 and y overwrites the f, giving
    // "ygx". The line feed goes down a row but keeps column 2, so z is written there with a blank
    // before it.
    Write("x\ry\nz");
    EXPECT_EQ(Line(6), std::string(9, ' ') + "yg" + "x");
    EXPECT_EQ(Line(7), std::string(9, ' ') + " z");
    // "-42" takes columns 3 to 5 and fills the row, so the exclamation mark that follows starts
    // the next one.
    WriteNumber(-42);
    WriteChar('!');
    EXPECT_EQ(Line(7), std::string(9, ' ') + " z-42");
    EXPECT_EQ(Line(8), std::string(9, ' ') + "!");
}

TEST_F(Console, ALineEndOnTheLastRowScrollsTheWindowUp) {
    Write("outside");
    // Three rows high, so the line end after "mail" scrolls "version" out and the one after
    // "thanks" scrolls the empty line out. That leaves "mail", "thanks" and a blank row with the
    // cursor on it.
    Window(6, 4, 20, 6);
    WriteLn("version");
    WriteLn("");
    WriteLn("mail");
    TextBackground(Green);
    WriteLn("thanks");  // the new bottom row comes in green
    EXPECT_EQ(Line(1), "outside");
    EXPECT_EQ(Line(4), "     mail");
    EXPECT_EQ(Line(5), "     thanks");
    EXPECT_EQ(Line(6), "");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 3);
    const auto screen = Screen();
    EXPECT_EQ(CellBackground(screen, 8, 4), Black);
    EXPECT_EQ(CellBackground(screen, 8, 5), Green);  // "thanks" moved up with its colours
    EXPECT_EQ(CellBackground(screen, 6, 6), Green);
    EXPECT_EQ(CellBackground(screen, 20, 6), Green);
    // Columns 21 and 5 border the window on either side; the scroll's green fill must not reach
    // them.
    EXPECT_EQ(CellBackground(screen, 21, 6), Black);
    EXPECT_EQ(CellBackground(screen, 5, 6), Black);
    Write("ok");
    EXPECT_EQ(Line(6), "     ok");
}

TEST_F(Console, ClearingFillsWithTheBackgroundColour) {
    for (int row = 1; row <= 25; ++row) {
        GotoXY(1, row);
        Write(std::string(79, 'x'));  // the 80th would wrap and scroll
    }
    Window(2, 2, 79, 23);
    TextBackground(Green);
    ClrScr();
    // One cell smaller on every side than the green window, so clearing it to black leaves a green
    // frame one cell wide for the checks on both edges.
    Window(3, 3, 78, 22);
    TextBackground(Black);
    ClrScr();
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(Line(1), std::string(79, 'x'));
    // Column 1 lies outside both windows and keeps its x, while the rest of the row was cleared.
    EXPECT_EQ(Line(3), "x");
    auto screen = Screen();
    EXPECT_EQ(CellBackground(screen, 2, 2), Green);
    EXPECT_EQ(CellBackground(screen, 79, 23), Green);
    EXPECT_EQ(CellBackground(screen, 3, 3), Black);

    // Screen cell (7, 6), since this window starts at (3, 3). ClrEol must clear columns 7 to 78
    // and leave the cursor in place.
    GotoXY(5, 4);
    TextBackground(Red);
    ClrEol();
    EXPECT_EQ(WhereX(), 5);
    screen = Screen();
    EXPECT_EQ(CellBackground(screen, 6, 6), Black);   // before the cursor
    EXPECT_EQ(CellBackground(screen, 7, 6), Red);     // from the cursor
    EXPECT_EQ(CellBackground(screen, 78, 6), Red);    // to the window's edge
    EXPECT_EQ(CellBackground(screen, 79, 6), Green);
}

TEST_F(Console, InGraphicsWritesLandOnPageZeroWhateverPageIsActive) {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    SetDirectVideo(false);
    SetFillStyle(SolidFill, Blue);
    // Wider and taller than the one cell to be written, so that a write spilling over its edges
    // would show as missing blue at the neighbouring pixels checked below.
    Bar(540, 240, 600, 280);  // page 0 under the echo
    // Both pages are switched to 1, so text that followed the active or the shown page would land
    // there and fail the checks on page 0.
    SetActivePage(1);
    SetVisualPage(1);
    const auto shownBefore = Screen();

    GotoXY(70, 19);
    TextColor(Yellow);
    Write("3");
    // Cell (70, 19) is pixels 552..559 x 252..265: yellow strokes on colour 0.
    int yellow = 0, black = 0, other = 0;
    for (int y = 252; y <= 265; ++y)
        for (int x = 552; x <= 559; ++x) {
            // The cell has 8 x 14 = 112 pixels. With none left in another colour, the blue under
            // the digit was painted over by the cell's background and did not shine through.
            const int p = platform::PagePixel(0, x, y);
            (p == Yellow ? yellow : p == Black ? black : other)++;
        }
    EXPECT_GT(yellow, 5);
    EXPECT_GT(black, 40);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(platform::PagePixel(0, 551, 258), Blue);
    EXPECT_EQ(platform::PagePixel(0, 560, 258), Blue);
    EXPECT_EQ(platform::PagePixel(0, 555, 266), Blue);
    EXPECT_EQ(platform::PagePixel(1, 555, 258), Black);
    EXPECT_EQ(Screen(), shownBefore);
    EXPECT_EQ(WhereX(), 71);

    SetVisualPage(0);
    EXPECT_NE(Screen(), shownBefore);
    // SetUp does not touch this setting, so the test puts it back itself for those that run after
    // it.
    SetDirectVideo(true);
}

TEST_F(Console, WindowCursorAndColoursSurviveGraphics) {
    Window(6, 4, 77, 21);
    GotoXY(35, 14);
    TextColor(LightRed);
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    CloseGraph();
    EXPECT_EQ(WhereX(), 35);
    EXPECT_EQ(WhereY(), 14);
    Write("\xDB");
    const auto screen = Screen();
    // Window position (35, 14) from origin (6, 4) is screen cell (40, 17). Hence 16 rows of 14
    // lines and 39 columns of 8 pixels before it, and a point inside the block to read the text
    // colour.
    EXPECT_EQ(screen[(14 * 16 + 5) * 640 + 8 * 39 + 3], LightRed);
}

// The text mode's underline cursor: lines 11 and 12 of the cell at the
// console's cursor, in that cell's colour, in the "on" half of its blink; never
// on the graphics screen.
TEST_F(Console, TheCursorIsABlinkingUnderlineInTextMode) {
    Window(21, 8, 60, 17);
    GotoXY(14, 5);
    TextColor(LightGray);
    Write("..........");
    GotoXY(14, 5);   // screen cell (34, 12), on a light grey dot
    // Reads pixel 1 of the given line in cell (34, 12), counting lines from 0 within the cell; the
    // dot's own strokes would otherwise be mistaken for the cursor.
    const auto underline = [](const std::vector<std::uint8_t>& screen, int line) {
        return screen[(14 * 11 + line) * 640 + 8 * 33 + 1];   // beside the dot
    };
    std::vector<std::uint8_t> screen(640 * 350);
    platform::RenderVisible(screen, true);
    EXPECT_EQ(underline(screen, 11), LightGray);
    EXPECT_EQ(underline(screen, 12), LightGray);
    EXPECT_EQ(underline(screen, 10), Black);
    EXPECT_EQ(underline(screen, 13), Black);
    EXPECT_EQ(screen[(14 * 11 + 12) * 640 + 8 * 34 + 1], Black);   // the next cell has none
    platform::RenderVisible(screen, false);
    EXPECT_EQ(underline(screen, 11), Black);

    // It follows the writing, and a move changes the shown picture.
    const std::uint64_t before = platform::ScreenVersion();
    // The A replaces the first dot and the cursor moves on to the second, which is still light
    // grey. Its underline is therefore light grey too: the colour comes from the cell under the
    // cursor, not from the current TextColor.
    TextColor(White);
    Write("A");
    EXPECT_NE(platform::ScreenVersion(), before);
    platform::RenderVisible(screen, true);
    EXPECT_EQ(screen[(14 * 11 + 12) * 640 + 8 * 34 + 4], LightGray);
    EXPECT_TRUE(platform::CursorShown());

    RegisterBGIdriver(BuiltInEgaVgaDriver());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    EXPECT_FALSE(platform::CursorShown());
    // Even with the blink's "on" half asked for, the picture must equal page 0 at the place where
    // the underline stood in text mode.
    platform::RenderVisible(screen, true);
    EXPECT_EQ(screen[(14 * 11 + 12) * 640 + 8 * 34 + 4], platform::PagePixel(0, 8 * 34 + 4, 14 * 11 + 12));
    CloseGraph();
}

TEST(CursorBlink, SixteenFramesOnAndSixteenOffAtSixtyFrames) {
    // Sixteen frames at sixty a second, about 266.7 ms. The checks stay 1 ms clear of each change.
    const double phase = 1000.0 * 16 / 60;
    EXPECT_TRUE(platform::CursorBlinkOn(0));
    EXPECT_TRUE(platform::CursorBlinkOn(phase - 1));
    EXPECT_FALSE(platform::CursorBlinkOn(phase + 1));
    EXPECT_TRUE(platform::CursorBlinkOn(2 * phase + 1));
    EXPECT_DOUBLE_EQ(platform::NextCursorBlink(10), phase);
    // Asked exactly at a change, it gives the following one, not the same moment again.
    EXPECT_DOUBLE_EQ(platform::NextCursorBlink(phase), 2 * phase);
}

}  // namespace

#include "hosts/headless/session.h"

namespace {

TEST(ConsoleTrace, WindowsClearsAndRunsOfTextAreTracedInScreenCells) {
    platform::headless::Session session("");
    TextMode(CO80);
    Window(21, 8, 60, 17);
    ClrScr();
    // Traced positions are screen cells: (6, 3) in a window at (21, 8) comes out as 26 10,
    // followed by the text and background colours.
    GotoXY(6, 3);
    TextColor(LightMagenta);
    Write("Who");
    Window(10, 5, 14, 8);
    // Wrapping splits one Write into two traced runs, because a run stays on one row.
    Write("abcdefg");
    GotoXY(2, 1);
    TextBackground(Red);
    // Clears from the cursor at screen column 11 to the window's edge at 14; the last number
    // traced is the fill colour, red.
    ClrEol();
    // The return and line feed end a run without appearing in the trace, and a character beyond
    // ASCII is escaped.
    Write("a\r\nb\xCD");
    WriteLn("c");
    Window(90, 1, 91, 2);  // ignored, not traced
    EXPECT_EQ(session.Events(), (std::vector<std::string>{
                                    "textmode",
                                    "window 21 8 60 17",
                                    "clear 21 8 60 17 0",
                                    "console 26 10 13 0 \"Who\"",
                                    "window 10 5 14 8",
                                    "console 10 5 13 0 \"abcde\"",
                                    "console 10 6 13 0 \"fg\"",
                                    "clear 11 5 14 5 4",
                                    "console 11 5 13 4 \"a\"",
                                    "console 10 6 13 4 \"b\\u00cd\"",
                                    "console 12 6 13 4 \"c\"",
                                }));
}

}  // namespace
