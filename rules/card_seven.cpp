// The split-seven handler: one token forward seven, or the seven split
// between two tokens. The split is entered in steps (spaces, first token,
// second token), checked against the same-square and wipe-out rules, summed
// up and confirmed before anything moves.
#include "rules/card_seven.h"

#include <cctype>
#include <string>
#include <string_view>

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

// The other players' slides in the mover's path positions: a first part that
// lands on a start sweeps the whole range, the second token included.
struct WipeOutRange {
    int slideStart;
    int last;
};
constexpr WipeOutRange WipeOutRanges[] = {
    {14, 17}, {22, 26}, {29, 32}, {37, 41}, {44, 47}, {52, 56},
};

enum class State { Prompt, Spaces, First, Second, Confirm, End };

int PlayerColour() { return Player(game.currentPlayer).color; }

void Say(int colour, int x, int y, std::string_view text) {
    SetColor(colour);
    OutTextXY(x, y, text);
}

void Centred(int size) {
    SetTextStyle(TriplexFont, HorizDir, size);
    SetTextJustify(CenterText, CenterText);
}


void BlackBar(int x1, int y1, int x2, int y2) {
    SetFillStyle(SolidFill, Black);
    Bar(ScaleX(x1), ScaleY(y1), ScaleX(x2), ScaleY(y2));
}

void ClearSplitMarks() {
    for (int t = 1; t <= 4; ++t) Token(game.currentPlayer, t).splitBlocked = 0;
}

bool SplitCandidate(int token) { return Token(game.currentPlayer, token).splitBlocked == 0; }

void NameLine() {
    Centred(3);
    Say(PlayerColour(), 502, 25, Player(game.currentPlayer).displayName);
}

void DrawTokenPicture(int token, int designY) {
    PutImage(ScaleX(217), ScaleY(designY), Player(game.currentPlayer).tokenImages[token], CopyPut);
}

// "#t -> n spaces" at a cell of the text grid.
void WriteSplitLine(int row, int colour, int token, int spaces) {
    GotoXY(58, row);
    TextColor(colour);
    Write("#");
    WriteNumber(token);
    Write(" -> ");
    WriteNumber(spaces);
    Write(" spaces");
}

void ShowForfeitedSeven() {
    ShowNoMoveAvailable();
    ClearSidePanel();
    NameLine();
    Centred(2);
    Say(White, 502, 55, "has drawn a");
    Say(LightRed, 502, 80, "7");
    LeftAligned();
    Say(LightGreen, 435, 115, "ZABRO,");
    Say(LightGray, 525, 115, "But");
    SetTextJustify(CenterText, CenterText);
    Say(LightGray, 502, 140, "since there");
    Say(LightGray, 502, 170, "is NO Move");
    Say(LightGray, 502, 200, "available,");
    Say(LightGray, 502, 230, "Your Turn is");
    Say(LightGray, 502, 260, "Forfeited.");
    DiscardKeys();
    Delay(2500);
}

void AskSpacesForFirstToken() {
    ClearSidePanel();
    NameLine();
    Centred(2);
    Say(White, 502, 80, "Number of");
    Say(LightMagenta, 502, 110, "SPACES");
    Say(White, 502, 140, "for your");
    Say(LightGray, 502, 170, "FIRST");
    Say(White, 502, 200, "Token to move.");
}

// Reads the spaces key until "1".."7"; returns its value.
int ReadSpacesKey() {
    for (;;) {
        Say(LightGreen, 502, 257, "Spaces -> ___");
        GotoXY(70, 19);
        TextColor(PlayerColour());
        game.lastKey = ReadKey();
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(game.lastKey)));
        if (key >= '1' && key <= '7') return key - '0';
    }
}

void EchoSpaces() {
    GotoXY(70, 19);
    WriteNumber(game.enteredNumber);
    Write("  [");
    TextColor(White);
    GotoXY(74, 19);
    Write("OK");
    TextColor(PlayerColour());
    GotoXY(76, 19);
    Write("]");
    ToneKeepPace(500, 50);
}

void AskFirstToken() {
    BlackBar(192, 30, 315, 180);
    Centred(2);
    Say(White, 502, 80, "OK. . . Now");
    Say(White, 502, 110, "Choose Your");
    Say(LightGray, 502, 140, "FIRST");
    Say(LightMagenta, 502, 170, "Token");
    DrawCandidateTokens(game.currentPlayer, [](int, int t) { return SplitCandidate(t); });
    Centred(2);
}

// Reads a token number until acceptable; refusals answer "NO" and ask again.
template <typename Acceptable>
int ReadAcceptedToken(Acceptable acceptable) {
    for (;;) {
        ReadTokenNumber();
        if (game.enteredNumber >= 1 && game.enteredNumber <= 4 && acceptable(game.enteredNumber))
            return game.enteredNumber;
        RefuseTokenNumber();
    }
}

void ShowSetupSoFar() {
    BlackBar(192, 30, 315, 180);
    Centred(2);
    Say(LightGreen, 502, 80, "Setup so far :");
    WriteSplitLine(9, LightGray, game.splitFirstToken, game.splitFirst);
    DrawTokenPicture(game.splitFirstToken, 74);
    Delay(2000);
    Say(Black, 502, 80, "Setup so far :");
    GotoXY(55, 9);
    Write(std::string(18, ' '));
    WriteSplitLine(9, Black, game.splitFirstToken, game.splitFirst);
}

bool LandOnSameSquare() {
    const int first = Token(game.currentPlayer, game.splitFirstToken).pathPosition + game.splitFirst;
    const int second = Token(game.currentPlayer, game.splitSecondToken).pathPosition + game.splitSecond;
    return first < 66 && second < 66 && first == second;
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
    BlackBar(192, 30, 315, 180);
    for (;;) {
        Centred(2);
        Say(LightGreen, 502, 80, "Final Setup :");
        WriteSplitLine(9, LightGray, game.splitFirstToken, game.splitFirst);
        DrawTokenPicture(game.splitFirstToken, 74);
        WriteSplitLine(11, White, game.splitSecondToken, game.splitSecond);
        DrawTokenPicture(game.splitSecondToken, 92);
        Say(Yellow, 502, 200, "Are These OK ?");
        Say(LightGray, 502, 245, "Yes/No");
        game.lastKey = ReadKey();
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(game.lastKey)));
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
            game.noSplitPartMove = 0;
            AnalyseSplitFirstPart();
            // No token can take these spaces: FIRST would accept no number.
            bool anyFirst = false;
            for (int t = 1; t <= 4; ++t) anyFirst = anyFirst || SplitCandidate(t);
            state = anyFirst ? State::First : RetryAfterUnusableSplit();
            break;
        }

        case State::First: {
            AskFirstToken();
            const int first = ReadAcceptedToken([](int t) { return SplitCandidate(t); });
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
            Centred(2);
            if (game.selectableCount == 1) {
                game.selectableCount = 0;
                game.splitSecondToken = game.enteredNumber;
                game.autoSelected = 1;
                ShowSecondAutoSelectNotice();
                Delay(2500);
            } else {
                Say(White, 502, 120, "Choose Your");
                Say(LightGray, 502, 150, "SECOND");
                Say(LightMagenta, 502, 180, "Token");
                game.splitSecondToken = static_cast<int16>(
                    ReadAcceptedToken([first](int t) { return t != first && SplitCandidate(t); }));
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
            Say(LightGreen, 497, 245, "Yes   ");
            MoveBothParts();
            state = State::End;
            break;

        case State::End:
            break;
        }
    }
    EndSevenTurn();
}
