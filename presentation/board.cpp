// The screen place of every path position, the saved pictures of the empty
// squares, and the board snapshot that the overlays and moves restore from.
#include "presentation/board.h"

#include <array>

#include "platform/graphics.h"
#include "presentation/scaling.h"
#include "rules/game_state.h"

namespace {

struct Point {
    std::int16_t x, y;
};

// Token position of a ring slot (0..59, clockwise from the top-left corner),
// in design units. The corners' 6/7 values are as the board was laid out.
constexpr Point RingSlotPoint(int slot) {
    if (slot == 0) return {6, 7};
    if (slot < 15) return {static_cast<std::int16_t>(7 + 11 * slot), 6};
    if (slot == 15) return {172, 6};
    if (slot < 30) return {172, static_cast<std::int16_t>(7 + 11 * (slot - 15))};
    if (slot == 30) return {172, 172};
    if (slot < 45) return {static_cast<std::int16_t>(172 - 11 * (slot - 30)), 172};
    if (slot == 45) return {7, 172};
    return {6, static_cast<std::int16_t>(172 - 11 * (slot - 45))};
}

// Safety zone, positions 61..65 (k = position - 61), in design units.
constexpr Point SafetyZonePoint(int player, int k) {
    const auto step = static_cast<std::int16_t>(11 * k);
    switch (player) {
        case 1: return {29, static_cast<std::int16_t>(17 + step)};
        case 2: return {static_cast<std::int16_t>(161 - step), 29};
        case 3: return {150, static_cast<std::int16_t>(161 - step)};
        default: return {static_cast<std::int16_t>(17 + step), 150};
    }
}

// START and HOME token spots, in screen pixels (not scaled): [player][token].
constexpr std::array<std::array<Point, 5>, 5> StartSpot{{
    {},
    {{{}, {110, 46}, {92, 46}, {110, 32}, {92, 32}}},
    {{{}, {296, 85}, {296, 71}, {314, 85}, {314, 71}}},
    {{{}, {246, 229}, {264, 229}, {246, 243}, {264, 243}}},
    {{{}, {60, 190}, {60, 204}, {42, 190}, {42, 204}}},
}};
constexpr std::array<std::array<Point, 5>, 5> HomeSpot{{
    {},
    {{{}, {66, 131}, {48, 131}, {66, 117}, {48, 117}}},
    {{{}, {186, 51}, {186, 37}, {204, 51}, {204, 37}}},
    {{{}, {290, 144}, {308, 144}, {290, 158}, {308, 158}}},
    {{{}, {170, 224}, {170, 238}, {152, 224}, {152, 238}}},
}};

// Player q's path starts 15 ring slots after the previous player's.
int PlayerSlotOffset(int player) { return 15 * (player - 1); }

constexpr int TokenWidth = 13, TokenHeight = 10;

}  // namespace

void LocateSquare() {
    const int player = game.currentPlayer;
    const int position = game.stepIndex;
    if (player < 1 || player > 4 || position < -3 || position > PathHome) return;

    if (position == PathStart || position == PathHome) {
        const int token = game.currentToken;
        if (token < 1 || token > 4) return;   // no spot to give; keep the last one
        const Point spot = position == PathStart ? StartSpot[player][token]
                                                 : HomeSpot[player][token];
        game.squareX = spot.x;
        game.squareY = spot.y;
        return;
    }

    Point design{};
    if (position >= FirstSafetyPath) {
        design = SafetyZonePoint(player, position - FirstSafetyPath);
    } else if (position <= 0) {
        design = RingSlotPoint((position + 3 + PlayerSlotOffset(player)) % 60);
    } else {
        design = RingSlotPoint((position + 2 + PlayerSlotOffset(player)) % 60);
    }
    game.squareX = ScaleX(design.x);
    game.squareY = ScaleY(design.y);
}

void CaptureSquareBackgrounds() {
    game.currentToken = 1;   // START and HOME: token 1's spot serves the whole box
    // The loop leaves the last player and position in place, never one past.
    for (int player = 1; player <= 4; ++player) {
        for (int position = -3; position <= PathHome; ++position) {
            game.currentPlayer = static_cast<int16>(player);
            game.stepIndex = static_cast<int16>(position);
            LocateSquare();
            GetImage(game.squareX, game.squareY, game.squareX + TokenWidth - 1,
                     game.squareY + TokenHeight - 1,
                     SquareBackground(game.currentPlayer, game.stepIndex));
        }
    }
}

void SaveBoardSnapshot() {
    GetImage(ScaleX(0), ScaleY(0), ScaleX(184), ScaleY(184), game.boardPicture);
}

void RestoreBoardSnapshot() { PutImage(0, 0, game.boardPicture, CopyPut); }
