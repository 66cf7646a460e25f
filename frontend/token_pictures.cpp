// The sixteen token pictures, painted in the work area inside the side panel
// and saved with GetImage, and the tokens put in their START boxes at set-up.
#include "frontend/token_pictures.h"

#include <array>

#include "platform/graphics.h"
#include "presentation/scaling.h"
#include "rules/game_state.h"

namespace {

struct DesignBox {
    std::int16_t x1, y1, x2, y2;
};
// Three nested squares in the work area, in design units.
constexpr DesignBox Body{250, 100, 256, 106};
constexpr DesignBox Ring{251, 101, 255, 105};
constexpr DesignBox Centre{252, 102, 254, 104};

constexpr std::array<int, 5> RingColour{0, Yellow, LightGreen, LightRed, Blue};      // by player
constexpr std::array<int, 5> CentreColour{0, LightMagenta, Brown, Cyan, DarkGray};  // by token

struct DesignPoint {
    std::int16_t x, y;
};
// START spots in design units, [player][token]; they scale to the pixel spots
// that LocateSquare gives for position 1.
constexpr std::array<std::array<DesignPoint, 5>, 5> StartPoint{{
    {},
    {{{}, {55, 30}, {46, 30}, {55, 21}, {46, 21}}},
    {{{}, {148, 55}, {148, 46}, {157, 55}, {157, 46}}},
    {{{}, {123, 148}, {132, 148}, {123, 157}, {132, 157}}},
    {{{}, {30, 123}, {30, 132}, {21, 123}, {21, 132}}},
}};

void PaintBox(const DesignBox& b, int colour) {
    SetFillStyle(SolidFill, colour);
    Bar(ScaleX(b.x1), ScaleY(b.y1), ScaleX(b.x2), ScaleY(b.y2));
}

void SaveTokenPicture(int player, int token) {
    GetImage(ScaleX(Body.x1), ScaleY(Body.y1), ScaleX(Body.x2), ScaleY(Body.y2),
             Player(player).tokenImages[token]);
}

}  // namespace

void BuildTokenPictures() {
    for (int player = 1; player <= 4; ++player) {
        PaintBox(Body, Black);
        PaintBox(Ring, RingColour[player]);
        PaintBox(Centre, CentreColour[1]);
        SaveTokenPicture(player, 1);
        for (int token = 2; token <= 4; ++token) {
            PaintBox(Centre, Black);
            PaintBox(Centre, CentreColour[token]);
            SaveTokenPicture(player, token);
        }
        PaintBox(Body, Black);   // the work area is part of the side panel: leave it black
    }
}

void DrawStartTokens() {
    for (int player = 1; player <= game.numberOfPlayers; ++player) {
        for (int token = 1; token <= 4; ++token) {
            const DesignPoint spot = StartPoint[player][token];
            PutImage(ScaleX(spot.x), ScaleY(spot.y), Player(player).tokenImages[token], CopyPut);
        }
    }
}
