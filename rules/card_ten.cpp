// The ten: one token forward ten squares, or one token back one square. The
// whole choice lives here: both moves are analysed, the possible ones are
// offered (B, F), and a lone option or a lone token is taken by itself.
#include "rules/card_ten.h"

#include <string_view>

#include "dialogs/awaited_answer.h"
#include "dialogs/side_panel.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "presentation/drawing.h"
#include "presentation/scaling.h"
#include "rules/analysis.h"
#include "rules/game_state.h"
#include "rules/movement.h"
#include "sound/effects.h"

namespace {

// Redraw asks for the direction and repeats until it has one. Backward and Forward run their
// analysis and lead to Move for a lone token or to Input for a question; Move then leads to End.
enum class State { Redraw, Backward, Forward, Input, Move, End };

int PlayerColour() { return Player(game.currentPlayer).color; }

// The blocked field serves both directions, so the marks of one analysis must be gone before the
// other direction is examined.
void ClearBlockedMarks() {
    for (int t = 1; t <= 4; ++t) Token(game.currentPlayer, t).blocked = 0;
}

void DrawTenHeader() {
    Triplex(3);
    Centred();
    PanelText(PlayerColour(), 502, 25, Player(game.currentPlayer).displayName);
    Triplex(2);
    Centred();
    PanelText(White, 502, 55, "has drawn a");
    PanelText(LightRed, 502, 80, "10");
}

void DrawBackwardOption(std::string_view distance) {
    LeftAligned();
    PanelText(White, 435, 120, "Move");
    PanelText(LightGreen, 500, 120, "B");
    PanelText(LightGray, 515, 120, "ackward");
    Centred();
    PanelText(White, 502, 150, distance);
}

// Backward alone draws nothing here: HandleCardTen then writes that option itself, with a full
// stop in place of the question mark.
void DrawOptions(bool forward, bool backward) {
    if (forward && backward) {
        DrawBackwardOption("1 space ?");
        PanelText(LightGray, 502, 180, "- or -");
    }
    if (forward) {
        LeftAligned();
        PanelText(White, 435, 210, "Move");
        PanelText(LightGreen, 500, 210, "F");
        PanelText(LightGray, 514, 210, "orward");
        Centred();
        PanelText(White, 502, 240, "10 spaces ?");
    }
}

// The caller picks y so that the notice fills the free half of the panel: 120 above a lone forward
// option, 210 below a lone backward one.
void ComputerIsThinking(int y) {
    Centred();
    PanelText(LightGreen, 502, y, "Computer is");
    PanelText(LightGreen, 502, y + 30, "Thinking !");
    Delay(800);
}

// The token question of either direction: a lone candidate is taken at once,
// otherwise the player is asked. Returns Move or Input.
State OfferTokens(std::string_view direction, std::string_view distance) {
    DesignBar(Black, 192, 30, 315, 180);
    // The filter reads the blocked marks, so the analysis for the chosen direction must have run
    // just before this call.
    ScanCandidateTokens(game.currentPlayer,
                        [](int p, int t) { return Token(p, t).blocked == 0; });
    if (ChooseOnlyCandidate()) {
        ShowAutoSelectNotice();
        return State::Move;
    }
    LeftAligned();
    PanelText(LightGreen, 435, 80, "OK");
    PanelText(White, 463, 80, ". . .  Which");
    Centred();
    PanelText(White, 502, 115, "Token Moves");
    PanelText(LightGray, 502, 145, direction);
    PanelText(LightMagenta, 502, 175, distance);
    return State::Input;
}

}  // namespace

// Both directions are analysed first to learn which ones exist. The marks are then thrown away,
// and the chosen direction is analysed again to mark its own tokens.
void HandleCardTen() {
    game.noTokenCanMove = 0;
    game.noTokenCanMoveBack = 0;
    game.cardValue = 10;
    AnalyseForwardMove();
    ClearBlockedMarks();
    game.cardValue = 10;
    AnalyseBackwardMove();
    ClearBlockedMarks();
    // The flags are negative: zero means that at least one token can make the move.
    const bool forward = game.noTokenCanMove == 0;
    const bool backward = game.noTokenCanMoveBack == 0;

    State state = State::End;
    // With neither direction possible the loop is skipped and only the closing resets run, so the
    // card moves nothing.
    if (forward || backward) {
        ClearSidePanel();
        state = State::Redraw;
    }
    while (state != State::End) {
        switch (state) {
        case State::Redraw:
            DrawTenHeader();
            DrawOptions(forward, backward);
            // At least one direction is possible here, so no backward move means that forward is
            // the only choice, and no key is read.
            if (!backward) {
                ComputerIsThinking(120);
                state = State::Forward;
            } else if (!forward) {
                DrawBackwardOption("1 space .");
                ComputerIsThinking(210);
                state = State::Backward;
            } else {
                Awaiting asking(AnswerKind::Letter, "BF");
                const char key = ReadPromptKey();
                // Any other key leaves the state at Redraw, so the panel is drawn and the key read
                // again.
                if (key == 'B' || key == 'F') {
                    ToneKeepPace(400, 40);
                    state = key == 'B' ? State::Backward : State::Forward;
                }
            }
            break;

        case State::Backward:
            // MoveTokenBackward subtracts this value from the path position: a token at 20 gets
            // the target 19.
            game.cardValue = 1;   // the analysis keeps it: one square back
            AnalyseBackwardMove();
            game.tenBackward = 1;
            state = OfferTokens("Backward", "1 Space ?");
            break;

        case State::Forward:
            // The value is set afresh because MoveTokenForward adds it to the path position: a
            // token at 20 gets the target 30.
            game.cardValue = 10;
            AnalyseForwardMove();
            game.tenBackward = 0;
            state = OfferTokens("Forward", "10 Spaces ?");
            break;

        case State::Input:
            ReadTokenNumberUntil([](int p, int t) { return Token(p, t).blocked != 1; });
            // The movement routines work on currentToken, so the typed number has to be copied
            // there before Move.
            game.currentToken = game.enteredNumber;
            state = State::Move;
            break;

        case State::Move:
            // tenBackward, set along with the direction, picks the one routine that runs.
            if (game.tenBackward == 1 && game.noTokenCanMoveBack == 0) MoveTokenBackward();
            if (game.tenBackward == 0 && game.noTokenCanMove == 0) MoveTokenForward();
            game.autoSelected = 0;
            state = State::End;
            break;

        case State::End:
            break;
        }
    }

    game.moveAccepted = 1;
    game.retryRequested = 0;
    ClearBlockedMarks();
    game.noTokenCanMove = 0;
    // ResetTurnFlags does not clear this flag, so it is cleared here.
    game.noTokenCanMoveBack = 0;
}
