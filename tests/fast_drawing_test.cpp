// The fast drawing paths change no pixel: texts plotted from the text cache
// against the same texts drawn stroke by stroke.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/surface.h"

namespace {

void StartGraphics() {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
}

std::vector<std::uint8_t> PageBytes(int page) {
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

// Draws every text in every style at every place on a cleared page 1, each
// place in a colour of its own, and returns the page.
std::vector<std::uint8_t> DrawTable(bool cached) {
    platform::surface::CacheTexts(cached);
    const std::string texts[] = {Printable(),
                                 "",
                                 "W",
                                 "OOPS !  Try Another",
                                 "Token -> ___",
                                 "F5-Instructions",
                                 "When only one option is available, the computer",
                                 EveryByte(),
                                 std::string(230, 'M')};   // longer than any the cache keeps
    std::vector<std::uint8_t> all;
    SetActivePage(1);
    for (int font : {DefaultFont, TriplexFont}) {
        for (int size = font == TriplexFont ? 0 : 1; size <= 10; ++size) {
            for (int horizontal : {LeftText, CenterText, RightText}) {
                for (int vertical : {BottomText, CenterText, TopText}) {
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
                    const std::vector<std::uint8_t> page = PageBytes(1);
                    all.insert(all.end(), page.begin(), page.end());
                }
            }
        }
    }
    SetActivePage(0);
    platform::surface::CacheTexts(true);
    return all;
}

TEST(TextCache, CachedTextsHaveExactlyTheDrawnPixels) {
    StartGraphics();
    const std::vector<std::uint8_t> drawn = DrawTable(false);
    const std::vector<std::uint8_t> cached = DrawTable(true);
    ASSERT_EQ(drawn.size(), cached.size());
    const std::size_t pageSize = sizeof(platform::surface::Page);
    for (std::size_t at = 0; at < drawn.size(); at += pageSize)
        ASSERT_EQ(std::memcmp(&drawn[at], &cached[at], pageSize), 0) << "table page " << at / pageSize;
    // Not just empty pages.
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0), static_cast<std::ptrdiff_t>(drawn.size()));
}

}  // namespace
