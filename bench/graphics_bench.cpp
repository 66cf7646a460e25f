// The drawing the game does most: saving and restoring the board rectangle,
// the side panel's frame, a size-2 Triplex line of the side panel, and a
// 13 x 10 token picture.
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

// As the game saves the board after a move: a token drawn on it since the
// last save, so the saved rows are compared and the changed ones converted.
void BoardGetImageAfterToken(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285)), token(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 12, 9, token);
    int step = 0;
    for (auto _ : state) {
        PutImage(20 + 7 * (step++ % 40), 97, token, XorPut);
        GetImage(0, 0, 368, 285, board);
        benchmark::DoNotOptimize(board.data());
    }
}
BENCHMARK(BoardGetImageAfterToken);

void BoardPutImage(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285));
    GetImage(0, 0, 368, 285, board);
    for (auto _ : state) PutImage(0, 0, board, CopyPut);
}
BENCHMARK(BoardPutImage);

// The board snapshot as the game keeps it, saved and put back around a
// token step: only the rows the token touched are read and written.
void BoardSnapshotAroundToken(benchmark::State& state) {
    StartGraphics();
    SavedImage board;
    std::vector<std::uint8_t> token(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 12, 9, token);
    GetImage(0, 0, 368, 285, board);
    int step = 0;
    for (auto _ : state) {
        PutImage(20 + 7 * (step++ % 40), 97, token, XorPut);
        GetImage(0, 0, 368, 285, board);
        PutImage(20 + 7 * (step % 40), 97, token, XorPut);
        PutImage(0, 0, board, CopyPut);
    }
}
BENCHMARK(BoardSnapshotAroundToken);

// The same with the snapshot in a buffer of bytes, converted whole.
void BoardBytesAroundToken(benchmark::State& state) {
    StartGraphics();
    std::vector<std::uint8_t> board(ImageSize(0, 0, 368, 285)), token(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 12, 9, token);
    GetImage(0, 0, 368, 285, board);
    int step = 0;
    for (auto _ : state) {
        PutImage(20 + 7 * (step++ % 40), 97, token, XorPut);
        GetImage(0, 0, 368, 285, board);
        PutImage(20 + 7 * (step % 40), 97, token, XorPut);
        PutImage(0, 0, board, CopyPut);
    }
}
BENCHMARK(BoardBytesAroundToken);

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

// The side panel's frame: four solid bars, each inside the one before.
void PanelFrameBars(benchmark::State& state) {
    StartGraphics();
    constexpr struct {
        int x1, y1, x2, y2, colour;
    } bars[] = {{372, 0, 638, 285, Black}, {376, 0, 638, 285, LightBlue}, {380, 3, 634, 282, DarkGray},
                {384, 6, 630, 279, Black}};
    for (auto _ : state)
        for (const auto& bar : bars) {
            SetFillStyle(SolidFill, bar.colour);
            Bar(bar.x1, bar.y1, bar.x2, bar.y2);
        }
}
BENCHMARK(PanelFrameBars);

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
