// The split-seven handler: one token forward seven, or the seven split
// between two tokens. The split is entered in steps (spaces, first token,
// second token), checked against the same-square and wipe-out rules, summed
// up and confirmed before anything moves.
#include "rules/card_seven.h"

#include <string>
#include <string_view>

#include "dialogs/awaited_answer.h"
#include "dialogs/card_prompts.h"
#include "dialogs/message_boxes.h"
#include "dialogs/side_panel.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "presentation/drawing.h"
#include "presentation/scaling.h"
#include "rules/analysis.h"
#include "rules/game_state.h"
#include "rules/movement.h"
#include "sound/effects.h"

namespace {

// The other players' slides in the mover's path positions, start to end: a
// first part that lands on a start slides to the end and sweeps the whole
// range, the second token included.
struct WipeOutRange {
    int slideStart;
    int last;
};
constexpr WipeOutRange WipeOutRanges[] = {
    {14, 17}, {22, 26}, {29, 32}, {37, 41}, {44, 47}, {52, 56},
};

enum class State { Prompt, Spaces, First, Second, Confirm, End };

int PlayerColour() { return Player(game.currentPlayer).color; }

void ClearSplitMarks() {
    for (int t = 1; t <= 4; ++t) Token(game.currentPlayer, t).splitBlocked = 0;
}

bool SplitCandidate(int token) { return Token(game.currentPlayer, token).splitBlocked == 0; }

void DrawTokenPicture(int token, int designY) {
    PutImage(ScaleX(217), ScaleY(designY), Player(game.currentPlayer).tokenImages[token], CopyPut);
}

// "#t -> n spaces" at a cell of the text grid.
std::string SplitLine(int token, int spaces) {
    std::string line = "#";
    line += std::to_string(token);
    line += " -> ";
    line += std::to_string(spaces);
    line += " spaces";
    return line;
}

void WriteSplitLine(int row, int colour, int token, int spaces) {
    GotoXY(58, row);
    TextColor(colour);
    Write(SplitLine(token, spaces));
}

void ShowForfeitedSeven() {
    ShowNoMoveAvailable();
    ClearSidePanel();
    NameLine(25);
    Triplex(2);
    Centred();
    PanelText(White, 502, 55, "has drawn a");
    PanelText(LightRed, 502, 80, "7");
    LeftAligned();
    PanelText(LightGreen, 435, 115, "ZABRO,");
    PanelText(LightGray, 525, 115, "But");
    Centred();
    PanelText(LightGray, 502, 140, "since there");
    PanelText(LightGray, 502, 170, "is NO Move");
    PanelText(LightGray, 502, 200, "available,");
    PanelText(LightGray, 502, 230, "Your Turn is");
    PanelText(LightGray, 502, 260, "Forfeited.");
    DiscardKeys();
    Delay(2500);
}

void AskSpacesForFirstToken() {
    ClearSidePanel();
    NameLine(25);
    Triplex(2);
    Centred();
    PanelText(White, 502, 80, "Number of");
    PanelText(LightMagenta, 502, 110, "SPACES");
    PanelText(White, 502, 140, "for your");
    PanelText(LightGray, 502, 170, "FIRST");
    PanelText(White, 502, 200, "Token to move.");
}

// Reads the spaces key until "1".."7"; returns its value.
int ReadSpacesKey() {
    for (;;) {
        PanelText(LightGreen, 502, 257, "Spaces -> ___");
        GotoXY(70, 19);
        TextColor(PlayerColour());
        Awaiting asking(AnswerKind::Spaces);
        const char key = ReadPromptKey();
        if (key >= '1' && key <= '7') return key - '0';
    }
}

void EchoSpaces() {
    GotoXY(70, 19);
    Write(std::to_string(game.enteredNumber) + "  [");
    TextColor(White);
    GotoXY(74, 19);
    Write("OK");
    TextColor(PlayerColour());
    GotoXY(76, 19);
    Write("]");
    ToneKeepPace(500, 50);
}

void AskFirstToken() {
    DesignBar(Black, 192, 30, 315, 180);
    Triplex(2);
    Centred();
    PanelText(White, 502, 80, "OK. . . Now");
    PanelText(White, 502, 110, "Choose Your");
    PanelText(LightGray, 502, 140, "FIRST");
    PanelText(LightMagenta, 502, 170, "Token");
    DrawCandidateTokens(game.currentPlayer, [](int, int t) { return SplitCandidate(t); });
    Triplex(2);
    Centred();
}

void ShowSetupSoFar() {
    DesignBar(Black, 192, 30, 315, 180);
    Triplex(2);
    Centred();
    PanelText(LightGreen, 502, 80, "Setup so far :");
    WriteSplitLine(9, LightGray, game.splitFirstToken, game.splitFirst);
    DrawTokenPicture(game.splitFirstToken, 74);
    Delay(2000);
    PanelText(Black, 502, 80, "Setup so far :");
    GotoXY(55, 9);
    Write(std::string(18, ' '));
    WriteSplitLine(9, Black, game.splitFirstToken, game.splitFirst);
}

// The square where the first token comes to rest: a landing on another
// colour's slide start carries it on to the slide's end.
int FirstPartRestsOn() {
    const int landing = Token(game.currentPlayer, game.splitFirstToken).pathPosition + game.splitFirst;
    for (const WipeOutRange& range : WipeOutRanges)
        if (landing == range.slideStart) return range.last;
    return landing;
}

// Both tokens would end on one square: the two landing squares are equal,
// or the second lands where the first comes to rest at the end of its slide.
// Landings of 66 or more are HOME or beyond and never compared.
bool LandOnSameSquare() {
    const int firstLanding = Token(game.currentPlayer, game.splitFirstToken).pathPosition + game.splitFirst;
    const int second = Token(game.currentPlayer, game.splitSecondToken).pathPosition + game.splitSecond;
    if (firstLanding >= 66 || second >= 66) return false;
    return second == firstLanding || second == FirstPartRestsOn();
}

bool FirstPartWipesOutSecond() {
    const int landing = Token(game.currentPlayer, game.splitFirstToken).pathPosition + game.splitFirst;
    const int second = Token(game.currentPlayer, game.splitSecondToken).pathPosition;
    for (const WipeOutRange& range : WipeOutRanges)
        if (landing == range.slideStart && second >= range.slideStart && second <= range.last)
            return true;
    return false;
}

// Returns the key Y or N.
char ConfirmSetup() {
    DesignBar(Black, 192, 30, 315, 180);
    for (;;) {
        Triplex(2);
        Centred();
        PanelText(LightGreen, 502, 80, "Final Setup :");
        WriteSplitLine(9, LightGray, game.splitFirstToken, game.splitFirst);
        DrawTokenPicture(game.splitFirstToken, 74);
        WriteSplitLine(11, White, game.splitSecondToken, game.splitSecond);
        DrawTokenPicture(game.splitSecondToken, 92);
        PanelText(Yellow, 502, 200, "Are These OK ?");
        PanelText(LightGray, 502, 245, "Yes/No");
        Awaiting asking(AnswerKind::Letter, "YN");
        const char key = ReadPromptKey();
        if (key == 'Y' || key == 'N') return key;
    }
}

// The "Problem with your last input" question when a part of the split has
// no token to take it: Yes enters the spaces again, No returns to the card's
// choice, or forfeits the turn when the forward seven is impossible too.
State RetryAfterUnusableSplit() {
    game.noSplitPartMove = 1;
    AskRetryAfterProblem();
    if (game.retryAnswer == 1) return State::Spaces;
    if (game.noTokenCanMove == 0) return State::Prompt;
    ShowTurnForfeited();
    return State::End;
}

void MoveBothParts() {
    game.cardValue = game.splitFirst;
    game.currentToken = game.splitFirstToken;
    MoveTokenForward();
    game.slideHappened = 0;
    game.cardValue = game.splitSecond;
    game.currentToken = game.splitSecondToken;
    MoveTokenForward();
}

void EndSevenTurn() {
    game.noSplitAvailable = 0;
    game.retryRequested = 0;
    game.moveAccepted = 1;
    for (int t = 1; t <= 4; ++t) {
        Token(game.currentPlayer, t).splitBlocked = 0;
        Token(game.currentPlayer, t).blocked = 0;
    }
    game.noTokenCanMove = 0;
    game.noSplitPartMove = 0;
    game.autoSelected = 0;
}

}  // namespace

void HandleCardSeven() {
    AnalyseForwardMove();
    State state = State::Prompt;
    while (state != State::End) {
        switch (state) {
        case State::Prompt:
            CheckSplitAvailable();
            AskCardSevenMove();
            if (game.noSplitAvailable == 1 && game.noTokenCanMove == 1) {
                ShowForfeitedSeven();
                state = State::End;
            } else if (game.splitChosen == 0) {
                game.cardValue = 7;
                MoveTokenForward();
                state = State::End;
            } else {
                state = State::Spaces;
            }
            break;

        case State::Spaces: {
            AskSpacesForFirstToken();
            const int spaces = ReadSpacesKey();
            if (spaces == 7) {   // no split after all
                state = State::Prompt;
                break;
            }
            game.enteredNumber = static_cast<int16>(spaces);
            EchoSpaces();
            game.splitFirst = game.enteredNumber;
            game.cardValue = game.splitFirst;
            Delay(500);
            ClearSplitMarks();
            AnalyseSplitFirstPart();
            // No token can take these spaces: FIRST would accept no number.
            bool anyFirst = false;
            for (int t = 1; t <= 4; ++t) anyFirst = anyFirst || SplitCandidate(t);
            state = anyFirst ? State::First : RetryAfterUnusableSplit();
            break;
        }

        case State::First: {
            AskFirstToken();
            ReadTokenNumberUntil([](int, int t) { return SplitCandidate(t); });
            const int first = game.enteredNumber;
            game.currentToken = static_cast<int16>(first);
            game.splitFirstToken = static_cast<int16>(first);
            game.splitSecond = static_cast<int16>(7 - game.splitFirst);
            game.cardValue = game.splitSecond;
            ClearSplitMarks();
            AnalyseSplitSecondPart();
            bool anySecond = false;
            for (int t = 1; t <= 4; ++t) anySecond = anySecond || (t != first && SplitCandidate(t));
            state = anySecond ? State::Second : RetryAfterUnusableSplit();
            break;
        }

        case State::Second: {
            ShowSetupSoFar();
            const int first = game.splitFirstToken;
            const auto secondCandidate = [first](int, int t) { return t != first && SplitCandidate(t); };
            ScanCandidateTokens(game.currentPlayer, secondCandidate);
            TextColor(White);
            Triplex(2);
            Centred();
            if (game.selectableCount == 1) {
                game.selectableCount = 0;
                game.splitSecondToken = game.enteredNumber;
                game.autoSelected = 1;
                ShowSecondAutoSelectNotice();
                Delay(2500);
            } else {
                PanelText(White, 502, 120, "Choose Your");
                PanelText(LightGray, 502, 150, "SECOND");
                PanelText(LightMagenta, 502, 180, "Token");
                ReadTokenNumberUntil(secondCandidate);
                game.splitSecondToken = game.enteredNumber;
            }
            if (LandOnSameSquare()) {
                ShowCannotDoRequest();
                state = State::Spaces;
            } else if (FirstPartWipesOutSecond()) {
                ShowWipeOutWarning();
                Delay(2000);
                state = State::Spaces;
            } else {
                state = State::Confirm;
            }
            break;
        }

        case State::Confirm:
            if (ConfirmSetup() == 'N') {
                state = State::Spaces;
                break;
            }
            ToneKeepPace(400, 40);
            PanelText(LightGreen, 497, 245, "Yes   ");
            MoveBothParts();
            state = State::End;
            break;

        case State::End:
            break;
        }
    }
    EndSevenTurn();
}
