// The built-in fonts: every Triplex text of the game fits where it is drawn,
// stroked text sits on its capitals, and the PC character set is complete
// with real double-line frame pieces.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/host.h"

namespace {

void StartGraphics() {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
}

struct Ink {
    int left = 10000, right = -1, top = 10000, bottom = -1;
};

// Draws one text alone on the cleared page 1 and measures its pixels.
Ink Measure(std::string_view text, int font, int size, int horizontal, int x, int y) {
    SetActivePage(1);
    SetFillStyle(SolidFill, Black);
    Bar(0, 0, 639, 349);
    SetTextStyle(font, HorizDir, size);
    SetTextJustify(horizontal, CenterText);
    SetColor(White);
    OutTextXY(x, y, text);
    Ink ink;
    for (int py = 0; py < 350; ++py)
        for (int px = 0; px < 640; ++px)
            if (platform::PagePixel(1, px, py)) {
                ink.left = std::min(ink.left, px), ink.right = std::max(ink.right, px);
                ink.top = std::min(ink.top, py), ink.bottom = std::max(ink.bottom, py);
            }
    return ink;
}

class TriplexFit : public ::testing::Test {
protected:
    void SetUp() override { StartGraphics(); }
};

// The widest texts of each size and the room they have: the side panel
// 372..638, the card frame 416..596, the board 0..368, the quit window
// 50..590, the whole screen for the first instruction page.
struct Fit {
    const char* text;
    int size, horizontal, x, y, left, right;
};
constexpr Fit fits[] = {
    {"When only one option is available, the computer", 1, CenterText, 320, 150, 1, 638},
    {"will automatically Select or Move the Token.", 1, CenterText, 320, 180, 1, 638},
    {"ALL rules of the game have been built into", 1, CenterText, 320, 80, 1, 638},
    {"WWWWWWWWWW", 1, CenterText, 502, 150, 372, 638},
    {"OOPS !  Try Another", 2, CenterText, 502, 70, 372, 638},
    {"Move available,", 2, CenterText, 502, 145, 372, 638},
    {"token available !", 2, CenterText, 502, 175, 372, 638},
    {"WWWWWWWWWW", 2, CenterText, 502, 180, 372, 638},
    {"DO YOU WANT TO QUIT?", 2, CenterText, 320, 150, 50, 590},
    {"CONGRATULATIONS", 3, CenterText, 502, 90, 372, 638},
    {"WWWWWWWWWW", 3, CenterText, 502, 25, 372, 638},
    {"Press Any Key", 3, CenterText, 502, 130, 372, 638},
    {"Thank You for playing", 3, LeftText, 20, 155, 0, 368},
    {"        ZABRO!         ", 3, LeftText, 20, 210, 0, 368},
    {"ALL of them !!", 4, CenterText, 502, 180, 372, 638},
    {"safely Home !!", 4, CenterText, 502, 180, 372, 638},
    {"That is ONE", 4, CenterText, 502, 150, 372, 638},
    {"WINNER !!!", 4, CenterText, 502, 250, 372, 638},
    {"ZABRO", 5, CenterText, 502, 130, 416, 596},
    {"12", 5, CenterText, 502, 130, 416, 596},
};

TEST_F(TriplexFit, WidestTextsOfEverySizeStayInsideTheirRoom) {
    for (const Fit& f : fits) {
        const Ink ink = Measure(f.text, TriplexFont, f.size, f.horizontal, f.x, f.y);
        SCOPED_TRACE(std::string(f.text) + " size " + std::to_string(f.size));
        EXPECT_GE(ink.left, f.left);
        EXPECT_LE(ink.right, f.right);
    }
}

// Texts drawn side by side on one line must not touch.
struct Pair {
    const char* first;
    int firstHorizontal, firstX;
    const char* second;
    int secondHorizontal, secondX;
    int size;
};
constexpr Pair pairs[] = {
    {"S", LeftText, 435, "tart", LeftText, 447, 2},
    {"tart", LeftText, 447, " a man?", LeftText, 487, 2},
    {"Move ", LeftText, 435, "F", LeftText, 495, 2},
    {"F", LeftText, 495, "orward", LeftText, 507, 2},
    {"S", LeftText, 435, "plit", LeftText, 450, 2},
    {"plit", LeftText, 450, "move ?", LeftText, 500, 2},
    {"Move", LeftText, 435, "B", LeftText, 500, 2},
    {"B", LeftText, 500, "ackward", LeftText, 515, 2},
    {"F", LeftText, 500, "orward", LeftText, 514, 2},
    {"OK", LeftText, 435, ". . .  Which", LeftText, 463, 2},
    {"OK", LeftText, 435, ". . .  Since", LeftText, 463, 2},
    {"E", LeftText, 435, "xchange ?", LeftText, 450, 2},
    {"N", LeftText, 435, "o Exchange", LeftText, 450, 2},
    {"ZABRO", LeftText, 435, ", there", LeftText, 500, 2},
    {"ZABRO,", LeftText, 435, "But", LeftText, 525, 2},
    {"Start", CenterText, 502, "?", LeftText, 535, 2},
    {"Number", CenterText, 480, "4", CenterText, 540, 2},
    {"Token #", CenterText, 480, "4", CenterText, 550, 2},
    {"Problem ", CenterText, 475, "with", CenterText, 550, 3},
    {"OK ...", CenterText, 460, "Since", CenterText, 540, 3},
};

TEST_F(TriplexFit, TextsSharingALineDoNotTouch) {
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.first) + " | " + p.second);
        const Ink a = Measure(p.first, TriplexFont, p.size, p.firstHorizontal, p.firstX, 100);
        const Ink b = Measure(p.second, TriplexFont, p.size, p.secondHorizontal, p.secondX, 100);
        EXPECT_LT(a.right + 1, b.left);
    }
}

TEST_F(TriplexFit, StrokedTextIsCentredOnItsCapitalsAndGrowsWithTheSize) {
    int lastWidth = 0, lastHeight = 0;
    for (int size = 1; size <= 5; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Ink caps = Measure("HE", TriplexFont, size, CenterText, 300, 100);
        EXPECT_NEAR(caps.top + caps.bottom, 200, 1);   // the capitals' middle on y
        EXPECT_NEAR(caps.left + caps.right, 600, 2);   // and their middle on x
        const Ink g = Measure("Hg", TriplexFont, size, CenterText, 300, 100);
        EXPECT_GT(g.bottom, caps.bottom);               // descenders hang below
        EXPECT_EQ(g.top, caps.top);

        SetTextStyle(TriplexFont, HorizDir, size);
        EXPECT_GT(TextWidth("ZABRO"), lastWidth);
        EXPECT_GT(TextHeight("ZABRO"), lastHeight);
        lastWidth = TextWidth("ZABRO"), lastHeight = TextHeight("ZABRO");
        EXPECT_NEAR(TextHeight("H"), caps.bottom - caps.top + 1, 1);
    }
}

// Names may hold the accented letters of the PC set: the stroked font draws
// every character a name may hold, an accented letter as its base letter
// with the accent above it (the cedilla below), and the sharp s.
TEST_F(TriplexFit, DrawsEveryCharacterANameMayHold) {
    for (int c = 33; c < 256; ++c) {
        if (!IsNameCharacter(static_cast<unsigned char>(c))) continue;
        const std::string text(1, static_cast<char>(c));
        const Ink ink = Measure(text, TriplexFont, 3, CenterText, 300, 100);
        EXPECT_GE(ink.right, ink.left) << "character " << c << " draws nothing";
        SetTextStyle(TriplexFont, HorizDir, 3);
        EXPECT_GE(TextWidth(text), ink.right - ink.left) << "character " << c << " has no room of its own";
    }
    struct Case {
        const char* accented;
        const char* base;
        bool below;
    };
    const Case cases[] = {
        {"\x90", "E", false}, {"\x8E", "A", false}, {"\x8F", "A", false}, {"\x99", "O", false},
        {"\x9A", "U", false}, {"\xA5", "N", false}, {"\x80", "C", true},  {"\x82", "e", false},
        {"\x81", "u", false}, {"\xA4", "n", false}, {"\x87", "c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(static_cast<unsigned char>(c.accented[0])));
        const Ink base = Measure(c.base, TriplexFont, 3, CenterText, 300, 100);
        const Ink accented = Measure(c.accented, TriplexFont, 3, CenterText, 300, 100);
        EXPECT_NEAR(accented.left, base.left, 1);
        EXPECT_NEAR(accented.right, base.right, 1);
        if (c.below) {
            EXPECT_EQ(accented.top, base.top);
            EXPECT_GT(accented.bottom, base.bottom + 2);
        } else {
            EXPECT_LT(accented.top, base.top - 1);
            EXPECT_EQ(accented.bottom, base.bottom);
        }
    }
}

TEST_F(TriplexFit, LeftAlignedTextStartsAtXAndIsVerticallyCentred) {
    const Ink ink = Measure("Hello", TriplexFont, 2, LeftText, 435, 115);
    EXPECT_GE(ink.left, 435);
    EXPECT_LE(ink.left, 438);
    EXPECT_NEAR(ink.top + ink.bottom, 230, 1);
}

// --- The PC character set ------------------------------------------------------

using Bitmap = std::string;  // one byte per pixel, 0 or 1

// Every character of the set as the text screen shows it (8 x 14).
std::vector<Bitmap> ConsoleGlyphs() {
    TextMode(CO80);
    for (int c = 0; c < 256; ++c) {
        GotoXY(1 + c % 64, 1 + c / 64);
        // Bell, backspace, line feed and return act inside Write instead.
        WriteChar(static_cast<char>(c));
    }
    std::vector<std::uint8_t> screen(640 * 350);
    platform::RenderVisible(screen);
    std::vector<Bitmap> glyphs;
    for (int c = 0; c < 256; ++c) {
        Bitmap g;
        const int x0 = 8 * (c % 64), y0 = 14 * (c / 64);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 8; ++x) g.push_back(screen[(y0 + y) * 640 + x0 + x] != 0 ? 1 : 0);
        glyphs.push_back(g);
    }
    return glyphs;
}

// Every character of the 8 x 8 bitmap font as OutTextXY draws it.
std::vector<Bitmap> BitmapFontGlyphs() {
    StartGraphics();
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(LeftText, TopText);
    SetColor(White);
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        OutTextXY(16 * (c % 32), 16 * (c / 32), std::string_view(&ch, 1));
    }
    std::vector<Bitmap> glyphs;
    for (int c = 0; c < 256; ++c) {
        Bitmap g;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) g.push_back(platform::PagePixel(0, 16 * (c % 32) + x, 16 * (c / 32) + y) != 0 ? 1 : 0);
        glyphs.push_back(g);
    }
    return glyphs;
}

bool IsControlForWrite(int c) { return c == 7 || c == 8 || c == 10 || c == 13; }

TEST(CharacterSet, EveryCharacterHasItsOwnGlyphInBothHeights) {
    for (const auto& [name, glyphs] : {std::pair{"8 x 14", ConsoleGlyphs()}, std::pair{"8 x 8", BitmapFontGlyphs()}}) {
        std::set<Bitmap> seen;
        for (int c = 1; c < 255; ++c) {
            if (c == 32 || (IsControlForWrite(c) && std::string(name) == "8 x 14")) continue;
            EXPECT_TRUE(seen.insert(glyphs[c]).second) << name << " character " << c << " repeats another";
        }
    }
}

// Rows (or columns) of a glyph that are entirely set.
int FullRows(const Bitmap& g, int width, int height) {
    int n = 0;
    for (int y = 0; y < height; ++y) {
        bool full = true;
        for (int x = 0; x < width; ++x) full = full && g[y * width + x];
        n += full;
    }
    return n;
}
int FullColumns(const Bitmap& g, int width, int height) {
    int n = 0;
    for (int x = 0; x < width; ++x) {
        bool full = true;
        for (int y = 0; y < height; ++y) full = full && g[y * width + x];
        n += full;
    }
    return n;
}
// Separate strokes met along one row or one column of a glyph.
int StrokesOnRow(const Bitmap& g, int row) {
    int n = 0;
    for (int x = 0; x < 8; ++x) n += g[row * 8 + x] && (x == 0 || !g[row * 8 + x - 1]);
    return n;
}
int StrokesOnColumn(const Bitmap& g, int height, int column) {
    int n = 0;
    for (int y = 0; y < height; ++y) n += g[y * 8 + column] && (y == 0 || !g[(y - 1) * 8 + column]);
    return n;
}

TEST(CharacterSet, FramePiecesAreDoubleLines) {
    for (const auto& [glyphs, height] : {std::pair{ConsoleGlyphs(), 14}, std::pair{BitmapFontGlyphs(), 8}}) {
        SCOPED_TRACE("height " + std::to_string(height));
        EXPECT_EQ(StrokesOnColumn(glyphs[205], height, 3), 2);  // double horizontal
        EXPECT_GE(FullRows(glyphs[205], 8, height), 2);
        EXPECT_EQ(StrokesOnRow(glyphs[186], height / 2), 2);    // double vertical
        EXPECT_GE(FullColumns(glyphs[186], 8, height), 2);
        EXPECT_EQ(StrokesOnColumn(glyphs[196], height, 3), 1);  // single horizontal, for contrast
        // Each corner leaves its cell by two lines on each of its two sides.
        struct Corner {
            int ch, row, column;
        };
        for (Corner c : {Corner{201, height - 1, 7}, Corner{187, height - 1, 0}, Corner{188, 0, 0},
                         Corner{200, 0, 7}}) {
            SCOPED_TRACE("corner " + std::to_string(c.ch));
            EXPECT_EQ(StrokesOnRow(glyphs[c.ch], c.row), 2);
            EXPECT_EQ(StrokesOnColumn(glyphs[c.ch], height, c.column), 2);
        }
    }
}

}  // namespace
