// The ZABRO card: a token leaves START onto the square of an opponent's
// token on the track, and that token goes back to its own START. The choice
// runs in steps: own token in START, opponent (by name with three or four
// players), the opponent's token.
#include "rules/zabro_card.h"

#include <string>
#include <string_view>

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

// OwnToken leads to Name, then Match, Target, Token and Check. Two players skip Match, and a
// single candidate token skips Token. A refused name or a token on the diamond square returns to
// Name, a refused token number to Token.
enum class State { OwnToken, Name, Match, Target, Token, Check, NothingToBump, End };

void DrawZabroHeader() {
    NameLine(25);
    Triplex(2);
    Centred();
    PanelText(White, 502, 55, "has drawn a");
    PanelText(LightRed, 502, 80, "ZABRO");
}

// Looks at square and position but not at blocked marks, so it can be true where
// MarkOfferedOpponents offers nobody.
bool AnyOpponentOnTrack() {
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        if (p == game.currentPlayer) continue;
        for (int t = 1; t <= 4; ++t)
            if (Token(p, t).boardSquare != BoardSquareStart && Token(p, t).pathPosition < 61) return true;
    }
    return false;
}

bool AnyOwnTokenInStart() {
    for (int t = 1; t <= 4; ++t)
        if (Token(game.currentPlayer, t).inStart == 1) return true;
    return false;
}

void ShowNoOneThere() {
    DesignBar(Black, 186, 0, 319, 184);
    BoxFrameB();
    NameLine(25);
    ToneKeepPace(250, 250);
    Triplex(2);
    Centred();
    FlashText({{502, 105, "No One There."}, {502, 130, "Turn is Over !!"}});
    Delay(500);
    PanelText(LightCyan, 502, 130, "Turn is Over !!");
    Delay(1000);
}

void ChooseTokenInStart() {
    ClearSidePanel();
    DrawZabroHeader();
    // One predicate drives both the scan and the typed choice, so the automatic pick and the
    // prompt follow the same rule.
    const auto inStart = [](int p, int t) { return Token(p, t).inStart == 1; };
    ScanCandidateTokens(game.currentPlayer, inStart);
    if (ChooseOnlyCandidate()) {
        ShowAutoSelectNotice();
        Delay(2500);
        return;
    }
    PanelText(White, 502, 130, "Choose YOUR");
    PanelText(White, 502, 160, "Token");
    ReadTokenNumberUntil(inStart);
    game.currentToken = game.enteredNumber;
}

// The token leaves its START spot for the target's square; the target goes
// back to its own START.
void BumpTarget() {
    const int target = game.targetPlayer;
    game.targetToken = game.enteredNumber;
    TokenRecord& own = Token(game.currentPlayer, game.currentToken);
    // This is a reference to the live record, not a copy. Its square and position are therefore
    // read before BumpOpponentsHere, which changes the bumped token.
    const TokenRecord& other = Token(target, game.targetToken);
    // Kept because own.pathPosition is recomputed below, while the START spot still has to be
    // located and painted over.
    game.swapPosition1 = own.pathPosition;
    own.boardSquare = other.boardSquare;

    // The position belongs to the target's path, so the square is located as that player. The
    // coordinates found here place the moving token's image below.
    AsPlayerToken(target, game.targetToken, [&] {
        game.stepIndex = other.pathPosition;
        LocateSquare();
    });
    PutImage(game.squareX, game.squareY, Player(game.currentPlayer).tokenImages[game.currentToken], CopyPut);
    // The square is now the target's, but the position must count along the mover's own path; it
    // is derived after boardSquare was set and saved for the end of the move.
    PathPositionFromSquare();
    game.swapPosition2 = own.pathPosition;

    BumpOpponentsHere();

    // Goes back to the old START position to paint its background over the token's former image.
    game.stepIndex = game.swapPosition1;
    LocateSquare();
    PutImage(game.squareX, game.squareY, SquareBackground(game.currentPlayer, PathStart), CopyPut);
    // Undoes the detour to START: stepIndex again names the square the token now stands on.
    game.stepIndex = game.swapPosition2;
    own.inStart = 0;
    SaveBoardSnapshot();

    // The slide can move the token on, so the snapshot taken above is renewed after it.
    if (game.slideOnExchangeBump == 1) {
        SlideIfOnSlideStart();
        SaveBoardSnapshot();
    }
    ToneIfSoundOn(150, 150);
}

// Runs on every way out of the card, the no-move ones included. It clears the marks of all players
// in the game, not just the current one, because opponents' tokens were offered by those marks
// too.
void EndZabroTurn() {
    for (int p = 1; p <= game.numberOfPlayers; ++p)
        for (int t = 1; t <= 4; ++t) Token(p, t).blocked = 0;
    game.moveAccepted = 1;
    game.autoSelected = 0;
    for (int p = 1; p <= 4; ++p) Player(p).bumpTarget = 0;
}

}  // namespace

void HandleZabroCard() {
    game.bumpPossible = AnyOpponentOnTrack() ? 1 : 0;
    State state = State::OwnToken;
    if (!AnyOwnTokenInStart() || game.bumpPossible == 0) {
        ShowNoOneThere();
        state = State::End;
    }

    // The one opponent offered without a name question, 0 when the name is typed.
    int onlyOpponent = 0;
    while (state != State::End) {
        switch (state) {
        case State::OwnToken:
            ChooseTokenInStart();
            state = State::Name;
            break;

        case State::Name: {
            // Name can be entered again after a refusal, so the previous answer and lone opponent
            // are cleared before each round.
            game.typedName = "";
            game.enteredNumber = 0;
            onlyOpponent = 0;
            DesignBar(Black, 192, 30, 315, 180);
            // With two players the opponent is simply the other number, so no bumpTarget mark is
            // set and Match is skipped.
            if (game.numberOfPlayers == 2) {
                game.targetPlayer = game.currentPlayer == 1 ? 2 : 1;
                state = State::Target;
                break;
            }
            DrawZabroHeader();
            game.eligiblePlayerCount = static_cast<int16>(MarkOfferedOpponents(&PlayerRecord::bumpTarget));
            if (game.eligiblePlayerCount > 1) DrawOfferedOpponentNames(&PlayerRecord::bumpTarget);
            if (game.eligiblePlayerCount == 1) {
                game.eligiblePlayerCount = 0;
                onlyOpponent = OnlyOfferedOpponent(&PlayerRecord::bumpTarget);
                state = State::Match;
            } else {
                ReadOpponentName("Which Player", "will you bump ?");
                // An empty line asks again at once instead of being matched against the names.
                state = game.typedName.empty() ? State::Name : State::Match;
            }
            break;
        }

        case State::Match:
            state = MatchOpponent(&PlayerRecord::bumpTarget, onlyOpponent) ? State::Target : State::Name;
            break;

        case State::Target: {
            const int target = game.targetPlayer;
            ScreenBar(Black, ScaleX(192), 100, ScaleX(315), ScaleY(180));
            DrawZabroHeader();
            DesignBar(Black, 192, 100, 315, 180);
            PanelText(LightMagenta, 502, 105, "OK. . .You will");
            PanelText(LightMagenta, 502, 130, "be Bumping");
            PanelText(Player(target).color, 502, 175, Player(target).displayName);
            // Uses the test that marked the opponents, so a token that made a player eligible is
            // also a candidate here.
            ScanCandidateTokens(target, OnTrackUnblocked);
            if (game.selectableCount == 1) {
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
            AnalyseBump();
            if (game.noBumpTarget == 1) {
                state = State::NothingToBump;
                break;
            }
            const TokenRecord& other = Token(game.targetPlayer, game.enteredNumber);
            // An opponent's token on the mover's own diamond square cannot be taken. The dialogue
            // returns to Name rather than Token, so another opponent can be picked.
            if (other.boardSquare == ConstantsOf(game.currentPlayer).diamondSquare) {
                ShowTryAnotherSelection();
                DesignBar(Black, 192, 50, 315, 180);
                state = State::Name;
                break;
            }
            // The opponent stays chosen and just the token number is asked again. Position 60
            // passes and 61 is refused, the same limit as OnTrack.
            if (other.inStart == 1 || other.pathPosition > 60) {
                RefuseTokenNumber();
                state = State::Token;
                break;
            }
            BumpTarget();
            state = State::End;
            break;
        }

        case State::NothingToBump:
            // Cleared here so that the result does not carry over to a later card.
            game.noBumpTarget = 0;
            ShowNoMoveAfterAll();
            state = State::End;
            break;

        case State::End:
            break;
        }
    }
    EndZabroTurn();
}
