// The board's two numberings: path positions (per player) and board squares
// (common to all), the per-player constants and the slides.
#pragma once

#include "rules/game_state.h"

struct PlayerConstants {
    int colour;
    int offset;
    int exitSquare;       // path 2
    int diamondSquare;    // path 0
    int entranceSquare;   // path 60
};

struct Slide {
    int start;
    int end;
    int steps;
    int owner;
};

const PlayerConstants& ConstantsOf(int player);   // player 1..4
// The slide that starts on this board square, or nullptr.
const Slide* SlideStartingAt(int boardSquare);

// The board square of a path position of a player (-3..66): the relation the
// movement routines keep while they carry boardSquare along.
int BoardSquareOfPath(int player, int pathPosition);

// Sets pathPosition of currentToken of currentPlayer from its boardSquare when
// that is a track square.
void PathPositionFromSquare();
