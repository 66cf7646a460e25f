// The turn executor: one handler per card value. Each lets its prompt choose,
// moves through the movement routines or shows a no-move message, and leaves
// the turn's flags and marks clear for the next player.
#include "rules/turn.h"

#include "dialogs/card_prompts.h"
#include "dialogs/message_boxes.h"
#include "dialogs/side_panel.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "presentation/drawing.h"
#include "presentation/scaling.h"
#include "rules/card_eleven.h"
#include "rules/card_seven.h"
#include "rules/card_ten.h"
#include "rules/deck.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"
#include "rules/movement.h"
#include "rules/zabro_card.h"

namespace {

void ClearBlockedMarks() {
    for (int t = 1; t <= 4; ++t) Token(game.currentPlayer, t).blocked = 0;
}

bool ChosenBeforeTheHandler(int cardValue) {
    return cardValue == 3 || cardValue == 4 || cardValue == 5 || cardValue == 8 ||
           cardValue == 12;
}

// The second card of a 2 is announced like a first card, minus the
// "No Move Yet !!" filter: in fast mode its name, then the token for the
// cards whose token is chosen before the move.
void AnnounceSecondCard() {
    if (game.slowMode == 0) {
        DesignBar(Black, 192, 30, 315, 180);
        DesignBar(Red, 206, 53, 300, 122);
        DesignBar(DarkGray, 208, 55, 298, 120);
        ShowCardNameBig();
    }
    if (!ChosenBeforeTheHandler(game.cardValue)) return;
    AskWhichToken();
    AnnounceMovingToken();
}

}  // namespace

void ExecuteTurn() {
    switch (game.cardValue) {
    case 1: HandleCardOne(); break;
    case 2: HandleCardTwo(); break;
    case 3:
    case 5:
    case 8:
    case 12: HandleForwardCard(); break;
    case 4: HandleCardFour(); break;
    case 7: HandleCardSeven(); break;
    case 10: HandleCardTen(); break;
    case 11: HandleCardEleven(); break;
    case 13: HandleZabroCard(); break;
    default: break;
    }
}

void HandleCardOne() {
    AskCardOneMove();
    // The prompt finds no move only in positions play cannot reach; then
    // there is no token to move rather than a stale one.
    const bool nothingToMove = game.cannotStart == 1 && game.cannotMoveForward == 1;
    game.moveAccepted = 1;
    game.retryRequested = 0;
    game.cannotStart = 0;
    game.cannotMoveForward = 0;
    game.autoSelected = 0;
    if (!nothingToMove) {
        game.cardValue = 1;
        MoveTokenForward();
        Token(game.currentPlayer, game.currentToken).inStart = 0;
    }
    ClearBlockedMarks();
    game.noTokenCanMove = 0;
}

void HandleCardTwo() {
    AskCardTwoMove();
    if (game.cannotStart == 1 && game.cannotMoveForward == 1) {
        ShowDrawAgainNotice();
    } else if (game.startChosen == 1 || game.forwardChosen == 1) {
        MoveTokenForward();
    }
    game.retryRequested = 0;
    game.moveAccepted = 1;
    game.noTokenCanMove = 0;
    game.autoSelected = 0;
    game.slideHappened = 0;
    game.cannotStart = 0;
    game.cannotMoveForward = 0;
    Token(game.currentPlayer, game.currentToken).inStart = 0;
    ClearBlockedMarks();

    // A 2 that brings the last token HOME wins before the second card.
    CheckWinner();

    DiscardKeys();
    WaitDrawAgain();
    SetTextStyle(DefaultFont, HorizDir, 1);
    DrawCard();
    SetActivePage(0);
    SetVisualPage(0);
    Triplex(2);
    AnnounceSecondCard();

    game.retryRequested = 0;
    game.moveAccepted = 1;
    game.cannotStart = 0;
    game.cannotMoveForward = 0;
    ExecuteTurn();
}

void HandleForwardCard() {
    if (game.noTokenCanMove == 1) {
        game.noTokenCanMove = 0;
        ShowNoMoveAfterAll();
    } else {
        MoveTokenForward();
    }
    game.moveAccepted = 1;
    game.retryRequested = 0;
    ClearBlockedMarks();
}

void HandleCardFour() {
    if (game.noTokenCanMoveBack == 1) {
        game.noTokenCanMoveBack = 0;
        ShowNoMoveAfterAll();
    } else {
        game.cardValue = 4;
        MoveTokenBackward();
    }
    game.moveAccepted = 1;
    game.retryRequested = 0;
    ClearBlockedMarks();
}

void AnnounceMovingToken() {
    const bool canMove = game.cardValue == 4 ? game.noTokenCanMoveBack == 0
                                              : game.noTokenCanMove == 0;
    if (!canMove) return;
    const char digit = static_cast<char>('0' + game.currentToken);
    game.tokenDigit = std::string_view(&digit, 1);
    Triplex(2);
    ScreenBar(Black, 400, 100, 600, 195);
    if (game.autoSelected == 1) {
        game.autoSelected = 0;
        ShowAutoSelectNotice();
    } else {
        ShowMovingToken();
    }
}

void ShowMovingToken() {
    Triplex(2);
    Centred();
    PanelLines({{White, 502, 115, "and is"},
                {White, 502, 145, "moving token"},
                {White, 480, 175, "Number"},
                {Player(game.currentPlayer).color, 540, 175, game.tokenDigit}});
}
