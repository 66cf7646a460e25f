// The fast drawing paths change no pixel: texts plotted from the text cache
// against the same texts drawn stroke by stroke, and saved images (whose
// large ones reuse rows kept from before) against the image format worked
// out pixel by pixel, frames against their sides walked pixel by pixel, and
// solid bars (painted late, a stack of them at once) against filling them
// pixel by pixel, bars with texts on them painted late against painting
// everything at once, and console characters against their glyphs bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fonts.h"
#include "platform/glyph_shapes.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/surface.h"

namespace {

void StartGraphics() {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
}

using PageCopy = std::vector<std::uint8_t>;

PageCopy PageBytes(int page) {
    const auto& pixels = platform::surface::TheDisplay().pages[page];
    return std::vector<std::uint8_t>(&pixels[0][0], &pixels[0][0] + sizeof pixels);
}

// Reference points in the middle, at every edge and corner (texts cut off
// there), and wholly off the screen.
struct Place {
    int x, y;
};
constexpr Place places[] = {{320, 175}, {3, 40},   {636, 90},  {200, -2},  {450, 348},
                            {-30, -5},  {660, 355}, {-900, 175}, {320, 900}, {100, 200}};

std::string Printable() {
    std::string text;
    for (int c = 32; c <= 126; ++c) text += static_cast<char>(c);
    return text;
}

std::string EveryByte() {
    std::string text;
    for (int c = 1; c <= 255; ++c) text += static_cast<char>(c);
    return text;
}

// Every text in one style at every place on a cleared page 1, each place in
// a colour of its own.
PageCopy DrawStyle(int font, int size, int horizontal, int vertical) {
    const std::string texts[] = {Printable(),
                                 "",
                                 "W",
                                 "OOPS !  Try Another",
                                 "Token -> ___",
                                 "F5-Instructions",
                                 "When only one option is available, the computer",
                                 EveryByte(),
                                 std::string(230, 'M')};   // longer than any the cache keeps
    SetActivePage(1);
    SetFillStyle(SolidFill, Black);
    Bar(0, 0, 639, 349);
    SetTextStyle(font, HorizDir, size);
    SetTextJustify(horizontal, vertical);
    int colour = 1;
    for (const std::string& text : texts)
        for (const Place& place : places) {
            SetColor(colour);
            colour = colour % 15 + 1;
            OutTextXY(place.x, place.y, text);
        }
    // A text whose characters change in place between calls, and one of the
    // same length in other characters: each is drawn as it reads now.
    char changing[] = "Ok";
    for (const Place& place : places) {
        OutTextXY(place.x, place.y, changing);
        changing[0] = static_cast<char>(changing[0] == 'O' ? 'W' : 'O');
    }
    SetActivePage(0);
    return PageBytes(1);
}

// Each style drawn stroke by stroke, then from a fresh cache (the first
// place builds a text's pixels, the others reuse them).
TEST(TextCache, CachedTextsHaveExactlyTheDrawnPixels) {
    StartGraphics();
    std::size_t inked = 0;
    for (int font : {DefaultFont, TriplexFont})
        for (int size = font == TriplexFont ? 0 : 1; size <= 10; ++size)
            for (int horizontal : {LeftText, CenterText, RightText})
                for (int vertical : {BottomText, CenterText, TopText}) {
                    platform::surface::CacheTexts(false);
                    const PageCopy drawn = DrawStyle(font, size, horizontal, vertical);
                    platform::surface::CacheTexts(true);
                    const PageCopy cached = DrawStyle(font, size, horizontal, vertical);
                    ASSERT_TRUE(cached == drawn) << "font " << font << " size " << size << " justified "
                                                 << horizontal << ", " << vertical;
                    inked += static_cast<std::size_t>(std::count_if(drawn.begin(), drawn.end(),
                                                                    [](std::uint8_t pixel) { return pixel != 0; }));
                }
    EXPECT_GT(inked, 0u);
}

// Every shape built into the program is found where the program looks for
// it, and is the one its rasterising code makes now (the text cache's test
// above compares them with texts drawn stroke by stroke, at the phases its
// texts put them at).
TEST(TextCache, BuiltGlyphShapesAreTheRasterisedOnes) {
    using namespace platform::glyphs;
    for (int size = 1; size <= BuiltSizes; ++size)
        for (int c = 0; c < 256; ++c)
            for (int phase = 0; phase < 1000; phase += PhaseStep(size)) {
                std::vector<std::uint8_t> bits;
                const Shape shape =
                    Rasterise(platform::fonts::TriplexGlyphs[c], TriplexScales[size], BuiltAnchorTwice, phase, bits);
                const BuiltShape& built = BuiltShapes[BuiltIndex(size, c, phase)];
                ASSERT_EQ((std::vector<int>{built.left, built.top, built.right, built.bottom}),
                          (std::vector<int>{shape.left, shape.top, shape.right, shape.bottom}))
                    << "size " << size << " character " << c << " phase " << phase;
                ASSERT_TRUE(std::equal(bits.begin(), bits.end(), BuiltShapeBits + built.first))
                    << "size " << size << " character " << c << " phase " << phase;
            }
}

// --- Images ----------------------------------------------------------------

int PixelOf(const PageCopy& page, int x, int y) {
    return x < 0 || x >= 640 || y < 0 || y >= 350 ? 0 : page[static_cast<std::size_t>(y) * 640 + x];
}

// The image format, one pixel at a time: a header of width - 1 and
// height - 1, then per row four planes (colour bit 3 first), each a strip of
// bytes whose most significant bit is the leftmost pixel, padded with 0.
std::vector<std::uint8_t> ExpectedImage(const PageCopy& page, int x1, int y1, int x2, int y2) {
    const int width = x2 - x1 + 1, height = y2 - y1 + 1, strip = (width + 7) / 8;
    auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    std::vector<std::uint8_t> image = {byte(width - 1), byte((width - 1) >> 8), byte(height - 1),
                                       byte((height - 1) >> 8)};
    for (int r = 0; r < height; ++r)
        for (int plane = 0; plane < 4; ++plane)
            for (int g = 0; g < strip; ++g) {
                int bits = 0;
                for (int i = 0; i < 8; ++i) {
                    const int column = 8 * g + i;
                    const int colour = column < width ? PixelOf(page, x1 + column, y1 + r) : 0;
                    if (colour & (8 >> plane)) bits |= 0x80 >> i;
                }
                image.push_back(byte(bits));
            }
    return image;
}

void ExpectedPut(PageCopy& page, int x, int y, const std::vector<std::uint8_t>& image, int mode) {
    const int width = (image[0] | image[1] << 8) + 1, height = (image[2] | image[3] << 8) + 1, strip = (width + 7) / 8;
    for (int r = 0; r < height; ++r)
        for (int column = 0; column < width; ++column) {
            const int px = x + column, py = y + r;
            if (px < 0 || px >= 640 || py < 0 || py >= 350) continue;
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane)
                if (image[4 + static_cast<std::size_t>((r * 4 + plane) * strip + column / 8)] & (0x80 >> (column % 8)))
                    colour |= 8 >> plane;
            std::uint8_t& pixel = page[static_cast<std::size_t>(py) * 640 + px];
            switch (mode) {
                case CopyPut: pixel = static_cast<std::uint8_t>(colour); break;
                case XorPut: pixel = static_cast<std::uint8_t>(pixel ^ colour); break;
                case 2: pixel = static_cast<std::uint8_t>(pixel | colour); break;
                case 3: pixel = static_cast<std::uint8_t>(pixel & colour); break;
                default: pixel = static_cast<std::uint8_t>(~colour & 15); break;
            }
        }
}

// A few bits of an image changed, and sometimes the padding after the last
// pixel of a row set (it must not come back from the screen).
template <class Below>
void AlterImage(std::vector<std::uint8_t>& image, Below&& below) {
    const int width = (image[0] | image[1] << 8) + 1, height = (image[2] | image[3] << 8) + 1, strip = (width + 7) / 8;
    for (int n = below(4); n >= 0; --n)
        image[4 + static_cast<std::size_t>(below(static_cast<int>(image.size()) - 4))] ^=
            static_cast<std::uint8_t>(1 << below(8));
    if (width % 8 != 0 && below(2) == 0) {
        const int r = below(height), plane = below(4);
        const auto last = static_cast<std::size_t>((r * 4 + plane + 1) * strip - 1);
        image[4 + last] |= static_cast<std::uint8_t>(1 << below(8 - width % 8));
    }
}

// Saves and puts back the board-sized and other rectangles again and again,
// as the game does, with a little drawn between: some rows change, most do
// not, put images come back altered (padding bits too), and some land partly
// off the screen. Images the surface keeps (SavedImage) are saved and put
// the same way, and copied: a copy keeps its rows when the other is saved
// anew.
TEST(SavedImages, EveryImageIsTheFormatWorkedOutPixelByPixel) {
    StartGraphics();
    std::mt19937 random(7);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    struct Rect {
        int x1, y1, x2, y2;
    };
    const Rect rects[] = {{0, 0, 368, 285}, {8, 10, 327, 209}, {5, 7, 104, 56}, {0, 0, 12, 9}, {600, 300, 700, 380}};
    std::vector<std::vector<std::uint8_t>> saved;
    struct Kept {
        SavedImage image;
        std::vector<std::uint8_t> bytes;   // what it should hold
    };
    std::vector<Kept> kept(3);
    SetDirectVideo(false);   // console writes land on page 0
    for (int page = 0; page < 2; ++page) {
        SetActivePage(page);
        for (int i = 0; i < 300; ++i) {
            SetFillStyle(SolidFill, below(16));
            const int x = below(640), y = below(350);
            Bar(x, y, x + below(60), y + below(20));
        }
    }
    // The board put back with padding bits set, and saved again.
    SetActivePage(0);
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285)), token(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 368, 285, board);
    board[4 + 47 * 4 * 9 + 46] |= 0x01;
    PutImage(0, 0, board, CopyPut);
    const PageCopy shown = PageBytes(0);
    GetImage(0, 0, 368, 285, board);
    ASSERT_EQ(board, ExpectedImage(shown, 0, 0, 368, 285));
    for (int step = 0; step < 1500; ++step) {
        const int page = below(4) == 0 ? 1 : 0;
        SetActivePage(page);
        switch (below(3)) {
            case 0: {
                // A little drawing somewhere, by every kind of call that draws.
                const int x = below(400), y = below(300);
                SetColor(below(16));
                // Thick sides, texts around their reference point, the
                // console scrolling and corners given either way round reach
                // past the corners given.
                const int sign = below(2) == 0 ? 1 : -1;
                switch (below(5)) {
                    case 0:
                        SetLineStyle(below(2) == 0 ? SolidLn : 2, 0, below(2) == 0 ? NormWidth : 3);
                        Rectangle(x, y, x + sign * below(30), y + sign * below(8));
                        break;
                    case 1:
                        SetTextStyle(below(2) == 0 ? DefaultFont : TriplexFont, HorizDir, 1 + below(3));
                        SetTextJustify(below(3), below(3));
                        OutTextXY(x, y, below(2) == 0 ? "Ok" : "Wg|");
                        break;
                    case 2:
                        GotoXY(1 + below(40), below(3) == 0 ? 25 : 1 + below(20));
                        WriteLn("ab");
                        break;
                    default:
                        SetFillStyle(below(3) == 0 ? 1 + below(11) : SolidFill, below(16));
                        Bar(x, y, x + sign * below(3) * below(30), y + sign * below(2) * below(5));
                        break;
                }
                break;
            }
            case 1: {
                const Rect& r = rects[below(5)];
                const PageCopy before = PageBytes(page);
                std::vector<std::uint8_t> image(ImageSize(r.x1, r.y1, r.x2, r.y2));
                GetImage(r.x1, r.y1, r.x2, r.y2, image);
                ASSERT_EQ(image, ExpectedImage(before, r.x1, r.y1, r.x2, r.y2)) << "step " << step;
                // Mostly the board into the first kept image, as the game does.
                const auto k = static_cast<std::size_t>(below(4) == 0 ? below(3) : 0);
                if (below(5) == 0) kept[k] = kept[static_cast<std::size_t>(below(3))];   // shared, until saved
                GetImage(r.x1, r.y1, r.x2, r.y2, kept[k].image);
                kept[k].bytes = image;
                for (const Kept& each : kept) {
                    const auto bytes = each.image.Bytes();
                    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), each.bytes.begin(), each.bytes.end()))
                        << "step " << step;
                }
                saved.push_back(std::move(image));
                break;
            }
            default: {
                if (saved.empty()) break;
                auto image = saved[static_cast<std::size_t>(below(static_cast<int>(saved.size())))];
                if (below(3) == 0) {
                    AlterImage(image, below);
                    // Its rows' padding bits set too, it reads back as it was given.
                    const SavedImage copy(image);
                    const auto bytes = copy.Bytes();
                    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin(), image.end())) << "step " << step;
                }
                const int mode = below(3) == 0 ? below(5) : CopyPut;
                const int x = below(4) == 0 ? below(700) - 30 : 0, y = below(4) == 0 ? below(400) - 30 : 0;
                PageCopy expected = PageBytes(page);
                if (const Kept& k = kept[static_cast<std::size_t>(below(3))]; below(2) == 0 && !k.bytes.empty()) {
                    ExpectedPut(expected, x, y, k.bytes, mode);
                    PutImage(x, y, k.image, mode);
                } else {
                    ExpectedPut(expected, x, y, image, mode);
                    PutImage(x, y, image, mode);
                }
                ASSERT_EQ(PageBytes(page), expected) << "step " << step;
                break;
            }
        }
    }
    SetDirectVideo(true);
    SetActivePage(0);
    SetLineStyle(SolidLn, 0, NormWidth);
    SetTextJustify(LeftText, TopText);
}

// --- Frames ------------------------------------------------------------------

// One side of a frame as the line walk draws it: from the first corner to the
// second, a pixel where the style's bit for the step is set, widened across
// the side when thick (a single point counts as lying along a row).
void ExpectedSide(PageCopy& page, int x0, int y0, int x1, int y1, unsigned pattern, int thickness, int colour) {
    const int length = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    const int margin = thickness == 3 ? 1 : 0;
    auto plot = [&](int x, int y) {
        if (x >= 0 && x < 640 && y >= 0 && y < 350)
            page[static_cast<std::size_t>(y) * 640 + x] = static_cast<std::uint8_t>(colour);
    };
    for (int step = 0; step <= length; ++step) {
        if (!(pattern & (0x8000u >> (step % 16)))) continue;
        const int x = x0 + step * sx, y = y0 + step * sy;
        for (int m = -margin; m <= margin; ++m) {
            if (sx != 0 || sy == 0) plot(x, y + m);
            else plot(x + m, y);
        }
    }
}

TEST(Frames, EveryStyleAndThicknessDrawsItsSidesAsWalked) {
    StartGraphics();
    struct Style {
        int style;
        unsigned pattern, bits;
    };
    const Style styles[] = {{SolidLn, 0, 0xFFFF}, {1, 0, 0xCCCC}, {2, 0, 0xFC78}, {3, 0, 0xF8F8}, {4, 0x1234, 0x1234},
                            {4, 0xFFFF, 0xFFFF}};
    struct Corners {
        int x1, y1, x2, y2;
    };
    const Corners frames[] = {{0, 324, 639, 336}, {600, 10, 20, 300}, {-5, -5, 700, 400}, {-3, 40, 100, 41},
                              {50, 60, 50, 200},   {70, 80, 70, 80},   {630, 345, 660, 360}, {-1, -1, 0, 0}};
    int colour = 1;
    for (const Style& style : styles)
        for (int thickness : {NormWidth, 3}) {
            SetLineStyle(style.style, style.pattern, thickness);
            for (const Corners& f : frames) {
                SetColor(colour);
                PageCopy expected = PageBytes(0);
                ExpectedSide(expected, f.x1, f.y1, f.x2, f.y1, style.bits, thickness, colour);
                ExpectedSide(expected, f.x2, f.y1, f.x2, f.y2, style.bits, thickness, colour);
                ExpectedSide(expected, f.x2, f.y2, f.x1, f.y2, style.bits, thickness, colour);
                ExpectedSide(expected, f.x1, f.y2, f.x1, f.y1, style.bits, thickness, colour);
                Rectangle(f.x1, f.y1, f.x2, f.y2);
                ASSERT_EQ(PageBytes(0), expected) << "style " << style.style << " thickness " << thickness
                                                  << " frame " << f.x1 << "," << f.y1 << " " << f.x2 << "," << f.y2;
                colour = colour % 15 + 1;
            }
        }
}

// --- Console cells -------------------------------------------------------------

// Every character of the set in a cell of its own over a coloured page: the
// glyph's set bits in the foreground, the rest of the cell colour 0, nothing
// outside the cells touched.
TEST(ConsoleCells, EveryCharacterIsItsGlyphBitByBit) {
    StartGraphics();
    SetActivePage(0);
    SetFillStyle(SolidFill, LightBlue);
    Bar(0, 0, 639, 349);
    PageCopy expected = PageBytes(0);
    for (int ch = 0; ch < 256; ++ch) {
        const int column = 1 + ch % 80, row = 1 + ch / 80, foreground = 1 + ch % 15;
        platform::surface::DrawCellChar(column, row, static_cast<std::uint8_t>(ch), foreground);
        for (int r = 0; r < 14; ++r)
            for (int b = 0; b < 8; ++b)
                expected[static_cast<std::size_t>((row - 1) * 14 + r) * 640 + (column - 1) * 8 + b] =
                    (platform::fonts::Glyphs8x14[ch][r] & (0x80 >> b)) ? static_cast<std::uint8_t>(foreground) : 0;
    }
    ASSERT_EQ(PageBytes(0), expected);
    SetFillStyle(SolidFill, White);
}

// --- Bars ---------------------------------------------------------------------

// Bars one after another as the game draws them (stacks of bars each inside
// the last, bars over the whole stack, the same bar again, bars off the edges
// or with their corners swapped, patterned ones) on both pages, with frames,
// texts, images and console lines drawn and single pixels read in between;
// each page must always hold what filling every bar pixel by pixel gives.
TEST(Bars, BarsPaintedLateLeaveEveryPixelAsFilledInTurn) {
    StartGraphics();
    std::mt19937 random(7);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<PageCopy> expected{PageBytes(0), PageBytes(1)};
    auto fill = [&](int page, int x1, int y1, int x2, int y2, auto colourAt) {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        for (int y = std::max(y1, 0); y <= std::min(y2, 349); ++y)
            for (int x = std::max(x1, 0); x <= std::min(x2, 639); ++x)
                expected[page][static_cast<std::size_t>(y) * 640 + x] = static_cast<std::uint8_t>(colourAt(x, y));
    };
    // What the other drawing calls change is taken as they draw it (their
    // own pixels are checked elsewhere); the bars after must paint over it.
    auto drawn = [&](int p, auto draw) {
        const PageCopy before = PageBytes(p);
        draw();
        const PageCopy after = PageBytes(p);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) expected[p][i] = after[i];
    };
    std::vector<std::uint8_t> image(ImageSize(0, 0, 40, 12));
    GetImage(300, 100, 340, 112, image);
    SetDirectVideo(false);   // console writes land on page 0
    int page = 0;
    int x1 = 100, y1 = 50, x2 = 400, y2 = 300;
    for (int step = 0; step < 4000; ++step) {
        const int kind = pick(0, 20);
        if (kind == 20) {
            // Somewhere in the last bar, mostly.
            const int x = pick(std::clamp(x1, 0, 639) - 20, std::clamp(x2, 0, 639) + 20);
            const int y = pick(std::clamp(y1, 0, 349) - 10, std::clamp(y2, 0, 349) + 10);
            const int what = pick(0, 2);
            drawn(what == 2 ? 0 : page, [&] {
                switch (what) {
                    case 0:
                        SetColor(pick(0, 15));
                        SetTextStyle(pick(0, 1) == 0 ? DefaultFont : TriplexFont, HorizDir, pick(1, 4));
                        SetTextJustify(pick(0, 2), pick(0, 2));
                        OutTextXY(x, y, pick(0, 1) == 0 ? "Token -> ___" : "W");
                        break;
                    case 1: PutImage(x, y, image, pick(0, 2) == 0 ? XorPut : CopyPut); break;
                    default:   // on page 0, whichever is active
                        GotoXY(1 + x / 8, 1 + std::clamp(y / 14, 0, 24));
                        Write("OOPS !");
                        break;
                }
            });
            if (pick(0, 1) == 0) drawn(0, [&] {
                GotoXY(1, 25);   // the screen scrolls, page 0 moves up a line
                WriteLn("");
            });
        } else if (kind == 0) {
            page = pick(0, 1);
            SetActivePage(page);
        } else if (kind == 1) {
            // A frame along rows and columns: a drawing call of another kind.
            const int colour = pick(0, 15);
            const int fx1 = pick(-20, 660), fy1 = pick(-20, 370), fx2 = pick(-20, 660), fy2 = pick(-20, 370);
            SetLineStyle(SolidLn, 0, NormWidth);
            SetColor(colour);
            Rectangle(fx1, fy1, fx2, fy2);
            auto solid = [colour](int, int) { return colour; };
            fill(page, fx1, fy1, fx2, fy1, solid), fill(page, fx1, fy2, fx2, fy2, solid);
            fill(page, fx1, fy1, fx1, fy2, solid), fill(page, fx2, fy1, fx2, fy2, solid);
        } else if (kind == 2) {
            const int p = pick(0, 1), x = pick(0, 639), y = pick(0, 349);
            ASSERT_EQ(platform::PagePixel(p, x, y), expected[p][static_cast<std::size_t>(y) * 640 + x])
                << "step " << step;
        } else {
            const int shape = pick(0, 9);
            if (shape < 5) {          // inside the last bar
                x1 += pick(0, 6), y1 += pick(0, 6), x2 -= pick(0, 6), y2 -= pick(0, 6);
            } else if (shape == 5) {  // around it
                x1 -= pick(0, 30), y1 -= pick(0, 30), x2 += pick(0, 30), y2 += pick(0, 30);
            } else if (shape < 9) {   // anywhere, corners in any order, partly off the screen
                x1 = pick(-40, 680), y1 = pick(-40, 390), x2 = pick(-40, 680), y2 = pick(-40, 390);
            }                         // or the same bar again
            const int colour = pick(0, 3) == 0 ? pick(0, 15) : pick(0, 2);
            const int pattern = pick(0, 9) == 0 ? pick(2, 11) : SolidFill;
            SetFillStyle(pattern, colour);
            Bar(x1, y1, x2, y2);
            if (pattern == SolidFill) {
                fill(page, x1, y1, x2, y2, [colour](int, int) { return colour; });
            } else {
                // Patterns are not what is checked here: the patterned bar's
                // own pixels are taken as painted, the rest must be as before.
                const auto& drawn = platform::surface::TheDisplay().pages[page];
                fill(page, x1, y1, x2, y2, [&drawn](int x, int y) { return drawn[y][x]; });
            }
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
        }
        if (step % 97 == 0) {
            ASSERT_EQ(PageBytes(0), expected[0]) << "step " << step;
            ASSERT_EQ(PageBytes(1), expected[1]) << "step " << step;
        }
    }
    ASSERT_EQ(PageBytes(0), expected[0]);
    ASSERT_EQ(PageBytes(1), expected[1]);
    SetDirectVideo(true);
    SetFillStyle(SolidFill, White);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(LeftText, TopText);
    SetActivePage(0);
}

// --- Painting late --------------------------------------------------------------

// What a run of drawing leaves: both pages, and every image saved on the way.
struct Drawn {
    PageCopy pages[2];
    std::vector<std::vector<std::uint8_t>> images;
};

// The game's kind of drawing on both pages: a panel cleared by stacks of
// bars and written on (texts cut off at its edges and the screen's too),
// frames, bars elsewhere, the board saved and put back beside the panel and
// over it, saved pieces of the panel, small pictures put on it, console
// lines, and a line of keys at the foot written again in another colour.
Drawn DrawPanels(unsigned seed) {
    StartGraphics();
    std::mt19937 random(seed);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Drawn drawn;
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285)), token(ImageSize(0, 0, 12, 9));
    SetDirectVideo(false);   // console writes land on page 0
    Window(1, 1, 80, 25);    // the console as every run starts it
    GotoXY(1, 1);
    for (int step = 0; step < 3000; ++step) {
        switch (pick(0, 13)) {
            case 0: SetActivePage(pick(0, 1)); break;
            case 1:
            case 2: {
                int x1 = pick(300, 400), y1 = pick(0, 150), x2 = pick(560, 639), y2 = pick(200, 349);
                for (int n = pick(1, 4); n > 0; --n) {
                    SetFillStyle(SolidFill, pick(0, 15));
                    Bar(x1, y1, x2, y2);
                    x1 += pick(0, 40), y1 += pick(0, 40), x2 -= pick(0, 40), y2 -= pick(0, 40);
                }
                break;
            }
            case 3:
            case 4:
            case 5:
                SetColor(pick(0, 15));
                SetTextStyle(pick(0, 1) == 0 ? DefaultFont : TriplexFont, HorizDir, pick(1, 4));
                SetTextJustify(pick(0, 2), pick(0, 2));
                OutTextXY(pick(300, 660), pick(-10, 360), pick(0, 1) == 0 ? "Token -> ___" : "W");
                break;
            case 6:
                SetLineStyle(SolidLn, 0, pick(0, 1) == 0 ? NormWidth : 3);
                SetColor(pick(0, 15));
                Rectangle(pick(300, 639), pick(0, 349), pick(300, 639), pick(0, 349));
                break;
            case 7:
                if (pick(0, 1) == 0) {
                    GetImage(0, 0, 368, 285, board);
                    drawn.images.push_back(board);
                } else {
                    const int x = pick(300, 600), y = pick(0, 300);
                    std::vector<std::uint8_t> piece(ImageSize(x, y, x + 30, y + 40));
                    GetImage(x, y, x + 30, y + 40, piece);
                    drawn.images.push_back(piece);
                }
                break;
            case 8:
                PutImage(pick(0, 2) == 0 ? pick(-20, 400) : 0, pick(0, 2) == 0 ? pick(-20, 100) : 0, board,
                         pick(0, 3) == 0 ? XorPut : CopyPut);
                break;
            case 9:
                GotoXY(pick(1, 80), pick(1, 25));
                Write("ab");
                break;
            case 10: {
                const int y = pick(0, 1) == 0 ? 324 : pick(250, 330);
                SetFillStyle(SolidFill, pick(0, 2));
                Bar(0, y, 639, y + 12);
                SetTextStyle(DefaultFont, HorizDir, 1);
                SetTextJustify(CenterText, CenterText);
                for (const char* key : {"F1-SoundOn", "F2-Quit", "F5-Instructions"}) {
                    int x = pick(40, 600);
                    for (int again = pick(1, 3); again > 0; --again) {
                        if (pick(0, 2) == 0) x = pick(40, 600);   // or elsewhere on the line
                        SetColor(pick(0, 15));
                        OutTextXY(x, y + 7, key);
                    }
                }
                break;
            }
            case 11: {
                const int x = pick(290, 640), y = pick(-5, 345);
                if (pick(0, 3) == 0) GetImage(x, y, x + 12, y + 9, token);
                else PutImage(x, y, token, pick(0, 3) == 0 ? XorPut : CopyPut);
                break;
            }
            default:
                SetFillStyle(pick(0, 5) == 0 ? pick(2, 11) : SolidFill, pick(0, 15));
                Bar(pick(-20, 660), pick(-20, 370), pick(-20, 660), pick(-20, 370));
                break;
        }
    }
    SetDirectVideo(true);
    SetActivePage(0);
    SetFillStyle(SolidFill, White);
    SetLineStyle(SolidLn, 0, NormWidth);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(LeftText, TopText);
    drawn.pages[0] = PageBytes(0);
    drawn.pages[1] = PageBytes(1);
    return drawn;
}

TEST(PaintingLate, LeavesThePagesAndImagesAsPaintingAtOnce) {
    for (unsigned seed : {1u, 2u, 3u}) {
        platform::surface::PaintLate(false);
        const Drawn atOnce = DrawPanels(seed);
        platform::surface::PaintLate(true);
        const Drawn late = DrawPanels(seed);
        ASSERT_EQ(late.images.size(), atOnce.images.size());
        for (std::size_t i = 0; i < late.images.size(); ++i)
            ASSERT_TRUE(late.images[i] == atOnce.images[i]) << "seed " << seed << " image " << i;
        ASSERT_TRUE(late.pages[0] == atOnce.pages[0]) << "seed " << seed;
        ASSERT_TRUE(late.pages[1] == atOnce.pages[1]) << "seed " << seed;
    }
}

}  // namespace
