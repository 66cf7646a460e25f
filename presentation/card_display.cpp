// The card window and the reshuffle notice. Both are drawn on page 1 over a
// copy of the board, so the game screen on page 0 stays untouched and comes
// back by showing page 0 again. They write with the caller's font (8 x 8,
// size 1) and justification (centred).
#include "presentation/card_display.h"

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "presentation/board.h"
#include "rules/game_state.h"

namespace {

// Outer and inner window, in screen pixels: a 20-pixel border shows.
constexpr int OuterX1 = 90, OuterY1 = 40, OuterX2 = 550, OuterY2 = 310;
constexpr int InnerX1 = 110, InnerY1 = 60, InnerX2 = 530, InnerY2 = 290;
constexpr int CentreX = 320;
constexpr int HintX = 390, HintY = 265;   // "<Press Any Key>", "<Standby Please>"
constexpr int ReshuffleHoldMs = 3000;

void PaintWindow(int border, int inside) {
    SetFillStyle(SolidFill, border);
    Bar(OuterX1, OuterY1, OuterX2, OuterY2);
    SetFillStyle(SolidFill, inside);
    Bar(InnerX1, InnerY1, InnerX2, InnerY2);
}

}  // namespace

void ShowCardWindow() {
    SetColor(Yellow);
    PaintWindow(LightGray, Blue);
    OutTextXY(CentreX, 70, "THE CARD YOU HAVE DRAWN IS:");
    SetColor(White);
    // Every line keeps its own row, so a card's empty lines leave their gaps.
    for (int i = 1; i <= 9; ++i) OutTextXY(CentreX, 90 + 15 * i, game.cardLines[i]);
}

void ShowDrawnCard() {
    ShowCardWindow();
    SetColor(White);
    OutTextXY(HintX, HintY, "<Press Any Key>");
    SetVisualPage(1);
    game.lastKey = ReadKeyPress();   // the caller shows page 0 again
}

void ShowReshuffleNotice() {
    SetActivePage(1);
    RestoreBoardSnapshot();
    SetColor(Yellow);
    PaintWindow(LightRed, Brown);
    OutTextXY(CentreX, 170, "ReShuffling the Deck.");
    SetColor(White);
    OutTextXY(HintX, HintY, "<Standby Please>");
    SetVisualPage(1);
    Delay(ReshuffleHoldMs);
    game.cardPanelValid = 0;   // the game loop redraws the card-name panel afresh
}
