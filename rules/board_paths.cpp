// The two numberings of the board. Path positions are the player's own count
// from START, so move arithmetic is the same for everybody; board squares are
// common to all players, so tokens of different colours can be compared.
#include "rules/board_paths.h"

#include <array>

#include "platform/graphics.h"

namespace {

// Player 2 starts where the common numbering starts; the others are 15
// squares apart, so their offsets wrap the loop.
constexpr std::array<PlayerConstants, 5> PlayerTable{{
    {0, 0, 0, 0, 0},
    {Yellow, 15, 47, 46, 45},
    {Green, 0, 2, 1, 60},
    {Red, 45, 17, 16, 15},
    {Blue, 30, 32, 31, 30},
}};

// Two slides per side, each in its owner's colour; the 3-step one ends on the
// owner's exit square, so no token slides on its own colour.
constexpr std::array<Slide, 8> Slides{{
    {7, 11, 4, 2},
    {14, 17, 3, 3},
    {22, 26, 4, 3},
    {29, 32, 3, 4},
    {37, 41, 4, 4},
    {44, 47, 3, 1},
    {52, 56, 4, 1},
    {59, 2, 3, 2},
}};

constexpr int TrackSquares = 60;

constexpr int Wrap(int value) {
    return ((value % TrackSquares) + TrackSquares) % TrackSquares;
}

}  // namespace

const PlayerConstants& ConstantsOf(int player) { return PlayerTable[player]; }

const Slide* SlideStartingAt(int boardSquare) {
    for (const Slide& slide : Slides) {
        if (slide.start == boardSquare) return &slide;
    }
    return nullptr;
}

int BoardSquareOfPath(int player, int pathPosition) {
    const int offset = PlayerTable[player].offset;
    if (pathPosition == PathStart) return BoardSquareStart;
    if (pathPosition >= FirstSafetyPath) return 100 * player + (pathPosition - FirstSafetyPath);
    // -1..-3 stand for 60..58 while a backward move passes the diamond square.
    if (pathPosition < 0) pathPosition += TrackSquares + 1;
    // The diamond square is the square the track formula gives for 1.
    if (pathPosition == 0) pathPosition = 1;
    return Wrap(pathPosition - 1 - offset) + 1;
}

void PathPositionFromSquare() {
    TokenRecord& token = Token(game.currentPlayer, game.currentToken);
    if (token.boardSquare < 1 || token.boardSquare > TrackSquares) return;
    int position = Wrap(token.boardSquare - 1 + PlayerTable[game.currentPlayer].offset) + 1;
    if (position == 1) position = 0;
    token.pathPosition = static_cast<int16>(position);
}
