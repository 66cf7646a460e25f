// The eleven: one token forward eleven squares, or an exchange of places
// between one of the player's tokens on the track and an opponent's. The
// exchange is chosen in steps: own token, opponent (by name with three or
// four players), the opponent's token.
#include "rules/card_eleven.h"

#include <string>
#include <string_view>
#include <utility>

#include "dialogs/card_prompts.h"
#include "dialogs/message_boxes.h"
#include "dialogs/side_panel.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "presentation/board.h"
#include "presentation/drawing.h"
#include "presentation/scaling.h"
#include "rules/analysis.h"
#include "rules/board_paths.h"
#include "rules/game_state.h"
#include "rules/movement.h"
#include "rules/opponent_choice.h"
#include "sound/effects.h"

namespace {

// An exchange runs Prompt, OwnToken, Name, Match, Target, Token, Check, End; two players skip
// Match, and a single candidate token skips Token. A forward move runs Prompt, Forward, End.
// Refusals step back to Prompt, Name or Token.
enum class State { Prompt, OwnToken, Name, Match, Target, Token, Check, Forward, End };

void DrawElevenHeader() {
    NameLine(25);
    Triplex(2);
    Centred();
    PanelText(White, 502, 55, "has drawn an");
    PanelText(LightRed, 502, 80, "11");
}

// When ChooseOnlyCandidate settles the choice, the notice stays up for 2.5 seconds and no number
// is read. Otherwise the typed number is kept in currentToken, because enteredNumber is reused
// later for the opponent's token.
void ChooseOwnToken() {
    DesignBar(Black, 192, 30, 315, 180);
    DrawElevenHeader();
    ScanCandidateTokens(game.currentPlayer, OnTrackUnblocked);
    if (ChooseOnlyCandidate()) {
        ShowAutoSelectNotice();
        Delay(2500);
        return;
    }
    PanelText(White, 502, 130, "Choose YOUR");
    PanelText(White, 502, 160, "Token");
    ReadTokenNumberUntil(OnTrackUnblocked);
    game.currentToken = game.enteredNumber;
}

// Compares common board squares, so one player's token can be tested against another's diamond.
// Player 1's diamond is square 46, and player 2's path position 46 is that same square.
bool OnDiamondOf(int player, const TokenRecord& token) {
    return token.boardSquare == ConstantsOf(player).diamondSquare;
}

// Both tokens trade board squares and are drawn on each other's square; no
// background is restored, since each square receives the other token.
void ExchangeTokens() {
    const int target = game.targetPlayer;
    game.targetToken = game.enteredNumber;
    TokenRecord& own = Token(game.currentPlayer, game.currentToken);
    TokenRecord& other = Token(target, game.targetToken);
    game.swapPosition1 = own.pathPosition;
    game.swapPosition2 = other.pathPosition;
    // Only the board squares trade places here. The path positions stay old until both pictures
    // are drawn, since LocateSquare is fed from them; they count from each player's own START, so
    // they cannot simply be swapped.
    std::swap(own.boardSquare, other.boardSquare);

    game.stepIndex = own.pathPosition;
    LocateSquare();
    game.savedX1 = game.squareX;
    game.savedY1 = game.squareY;
    // The same path position means different squares for different players, so the opponent's
    // square is located under AsPlayerToken. The opponent's picture goes to the first saved spot,
    // the player's own to the second.
    AsPlayerToken(target, game.targetToken, [&] {
        game.stepIndex = other.pathPosition;
        LocateSquare();
        game.savedX2 = game.squareX;
        game.savedY2 = game.squareY;
        PutImage(game.savedX1, game.savedY1, Player(target).tokenImages[game.targetToken], CopyPut);
    });
    PutImage(game.savedX2, game.savedY2, Player(game.currentPlayer).tokenImages[game.currentToken], CopyPut);
    // Path positions are derived anew from the traded squares, for currentToken of currentPlayer,
    // hence AsPlayerToken for the other one. If player 1 stood on square 10 and player 2 on 30,
    // player 1 gets (30 - 1 + 15) % 60 + 1 = 45 and player 2 gets 10.
    PathPositionFromSquare();
    AsPlayerToken(target, game.targetToken, [] { PathPositionFromSquare(); });
    SaveBoardSnapshot();
}

// The tones of the exchange and, with the option on, a slide of each token
// that now stands on another colour's slide start.
void FinishExchange() {
    ToneIfSoundOn(50, 50);
    PauseIfSoundOn(50);
    if (game.slideOnExchangeBump == 1) SlideIfOnSlideStart();
    SaveBoardSnapshot();
    AsPlayerToken(game.targetPlayer, game.targetToken, [] {
        if (game.slideOnExchangeBump == 1) SlideIfOnSlideStart();
        SaveBoardSnapshot();
    });
    ToneIfSoundOn(150, 150);
}

void EndElevenTurn() {
    // AnalyseExchange marks tokens of all players, so the marks are cleared for all of them, not
    // just for the current player.
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        Player(p).exchangeTarget = 0;   // a scratch mark, like the ZABRO card's bumpTarget
        for (int t = 1; t <= 4; ++t) {
            Token(p, t).blocked = 0;
            Token(p, t).cannotMove = 0;
        }
    }
    game.retryRequested = 0;
    game.moveAccepted = 1;
    game.noTokenCanMove = 0;
    game.noExchangeAvailable = 0;
    game.exchangeAnalysed = 0;
    game.autoSelected = 0;
}

}  // namespace

void HandleCardEleven() {
    DesignBar(Black, 192, 4, 315, 180);
    CheckExchangeAvailable();
    if (game.noExchangeAvailable == 1) {
        game.moveAccepted = 1;
        game.retryRequested = 0;
    }

    // The one opponent offered without a name question, 0 when the name is typed.
    int onlyOpponent = 0;
    State state = State::Prompt;
    while (state != State::End) {
        switch (state) {
        case State::Prompt:
            AskCardElevenMove();
            // The turn ends here when no token can go forward eleven and the exchange was either
            // not chosen or not available.
            if (game.noTokenCanMove == 1 && (game.exchangeChosen == 0 || game.noExchangeAvailable == 1))
                state = State::End;   // the prompt has told the player
            else
                state = game.exchangeChosen == 0 ? State::Forward : State::OwnToken;
            break;

        case State::OwnToken:
            ChooseOwnToken();
            state = State::Name;
            break;

        case State::Name: {
            // Cleared on each entry because Match comes back here after a refusal, and a stale
            // name or opponent must not be matched again.
            game.typedName = "";
            game.enteredNumber = 0;
            onlyOpponent = 0;
            DesignBar(Black, 192, 30, 315, 180);
            if (game.numberOfPlayers == 2) {
                game.targetPlayer = game.currentPlayer == 1 ? 2 : 1;
                state = State::Target;
                break;
            }
            DrawElevenHeader();
            game.eligiblePlayerCount = static_cast<int16>(MarkOfferedOpponents(&PlayerRecord::exchangeTarget));
            if (game.eligiblePlayerCount > 1) DrawOfferedOpponentNames(&PlayerRecord::exchangeTarget);
            if (game.eligiblePlayerCount == 0) {
                ShowTryAnotherSelection();
                state = State::Prompt;
            } else if (game.eligiblePlayerCount == 1) {
                game.eligiblePlayerCount = 0;
                onlyOpponent = OnlyOfferedOpponent(&PlayerRecord::exchangeTarget);
                state = State::Match;
            } else {
                ReadOpponentName("Exchange with", "who ?");
                state = game.typedName.empty() ? State::Name : State::Match;
            }
            break;
        }

        case State::Match:
            state = MatchOpponent(&PlayerRecord::exchangeTarget, onlyOpponent) ? State::Target : State::Name;
            break;

        case State::Target: {
            const int target = game.targetPlayer;
            Triplex(2);
            Centred();
            PanelText(White, 502, 55, "has drawn an");
            PanelText(LightRed, 502, 80, "11");
            // The top edge is a raw pixel row, 100, so the heading just written at 55 and 80
            // stays; the other edges are scaled by hand because ScreenBar takes pixels.
            ScreenBar(Black, ScaleX(192), 100, ScaleX(315), ScaleY(180));
            PanelText(LightMagenta, 502, 105, "You can");
            PanelText(LightMagenta, 502, 130, "Exchange with");
            PanelText(Player(target).color, 502, 175, Player(target).displayName);
            ScanCandidateTokens(target, OnTrackUnblocked);
            if (game.selectableCount == 0) {
                // Only a token refused for the diamond square was left: the
                // same answer as when no opponent is left to choose.
                ShowTryAnotherSelection();
                state = State::Prompt;
            } else if (game.selectableCount == 1) {
                // The scan has left the only candidate's number in enteredNumber, which Check
                // reads, so Token is not needed.
                ShowTargetAutoSelect();
                state = State::Check;
            } else {
                Triplex(2);
                Centred();
                state = State::Token;
            }
            break;
        }

        case State::Token:
            ReadTargetTokenNumber();
            state = State::Check;
            break;

        case State::Check: {
            // AnalyseExchange starts by clearing the blocked marks. Once a pair has been refused
            // below, exchangeAnalysed is 1, so the refusal's mark is not wiped by the next pass
            // through Check.
            if (game.exchangeAnalysed == 0) AnalyseExchange();
            TokenRecord& other = Token(game.targetPlayer, game.enteredNumber);
            const TokenRecord& own = Token(game.currentPlayer, game.currentToken);
            // After the trade each token would stand where the other is now, so both directions
            // are tested: neither may arrive on its own diamond square.
            if (OnDiamondOf(game.currentPlayer, other) || OnDiamondOf(game.targetPlayer, own)) {
                ShowTryAnotherSelection();
                other.blocked = 1;
                game.exchangeAnalysed = 1;
                DesignBar(Black, 192, 50, 315, 180);
                state = State::Prompt;
                break;
            }
            // Only tokens on the shared track, path positions up to 60, can be traded. A refusal
            // goes back to Token, so the own token and the opponent stay chosen.
            if (other.inStart == 1 || other.pathPosition > 60 || other.blocked == 1) {
                RefuseTokenNumber();
                state = State::Token;
                break;
            }
            ExchangeTokens();
            FinishExchange();
            state = State::End;
            break;
        }

        case State::Forward:
            CheckStartNotPossible();
            // Each later step runs only while no earlier one has asked for a retry, so a refused
            // move does not reach MoveTokenForward.
            if (game.retryRequested == 0) CheckOwnTokenAtTarget();
            if (game.retryRequested == 0) CheckOvershootHome();
            if (game.retryRequested == 0) MoveTokenForward();
            if (game.retryRequested == 1) {
                game.retryRequested = 0;
                game.moveAccepted = 1;
                state = State::Prompt;
            } else {
                state = State::End;
            }
            break;

        case State::End:
            break;
        }
    }
    EndElevenTurn();
}
