// The drawing the game does most: saving and restoring the board rectangle,
// a size-2 Triplex line of the side panel, and a 13 x 10 token picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/graphics.h"

namespace {

void StartGraphics() {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    for (int y = 0; y < 286; y += 3)
        for (int x = 0; x < 369; x += 5) {
            SetFillStyle(SolidFill, (x + y) % 16);
            Bar(x, y, x + 4, y + 2);
        }
}

void BoardGetImage(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285));
    for (auto _ : state) {
        GetImage(0, 0, 368, 285, board);
        benchmark::DoNotOptimize(board.data());
    }
}
BENCHMARK(BoardGetImage);

void BoardPutImage(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285));
    GetImage(0, 0, 368, 285, board);
    for (auto _ : state) PutImage(0, 0, board, CopyPut);
}
BENCHMARK(BoardPutImage);

void TokenPutImage(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> token(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 12, 9, token);
    for (auto _ : state) PutImage(171, 97, token, CopyPut);
}
BENCHMARK(TokenPutImage);

void TokenXorImage(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> token(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 12, 9, token);
    for (auto _ : state) PutImage(171, 97, token, XorPut);
}
BENCHMARK(TokenXorImage);

void TriplexSize2Line(benchmark::State& state) {
    StartGraphics();
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetTextJustify(CenterText, CenterText);
    SetColor(Yellow);
    for (auto _ : state) OutTextXY(502, 70, "OOPS !  Try Another");
}
BENCHMARK(TriplexSize2Line);

void BitmapFontLine(benchmark::State& state) {
    StartGraphics();
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(CenterText, CenterText);
    SetColor(LightGray);
    for (auto _ : state) OutTextXY(525, 331, "F5-Instructions");
}
BENCHMARK(BitmapFontLine);

}  // namespace
