// The choice prompts of the 1, 2, 7 and 11: show the options that exist,
// take the highlighted letter (or choose alone when only one option is
// left), then ask which token. They draw and read only; the turn handlers
// make the moves.
#include "dialogs/card_prompts.h"

#include <string_view>

#include "dialogs/awaited_answer.h"
#include "dialogs/message_boxes.h"
#include "dialogs/side_panel.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "rules/analysis.h"
#include "sound/effects.h"

namespace {

// The texts of a card that offers "S" (start or split) and "F" (forward).
struct TwoOptionCard {
    std::string_view firstRest;    // the rest of the "S" word
    int firstRestX;
    std::string_view firstTail;    // the rest of the option line
    int firstTailX;
    int forwardKeyX, forwardRestX;
    std::string_view distance;     // under the forward option
    std::string_view forwardQuestion;
};

constexpr TwoOptionCard CardOne{"tart", 447, " a man?", 487, 495, 507, "1 space ?", "1 Space ?"};
constexpr TwoOptionCard CardTwo{"tart", 447, " a man?", 487, 495, 507, "2 spaces ?", "2 Spaces ?"};
constexpr TwoOptionCard CardSeven{"plit", 450, "move ?", 500, 500, 515, "7 spaces ?", "7 Spaces ?"};

enum class Option { First, Second };

// The options that exist, and the choice between them: by the player when
// both exist, by the program after a short "thought" when only one does.
// The caller makes sure at least one exists.
Option AskTwoOptions(const TwoOptionCard& card, bool firstPossible, bool secondPossible) {
    for (;;) {
        DrawPanelHeader();
        if (firstPossible) {
            Triplex(2);
            LeftAligned();
            PanelLines({{LightGreen, 435, 115, "S"},
                        {LightGray, card.firstRestX, 115, card.firstRest},
                        {White, card.firstTailX, 115, card.firstTail}});
        }
        if (firstPossible && secondPossible) {
            Centred();
            PanelText(LightGray, 502, 145, "- or -");
        }
        if (secondPossible) {
            LeftAligned();
            PanelLines({{White, 435, 175, "Move "},
                        {LightGreen, card.forwardKeyX, 175, "F"},
                        {LightGray, card.forwardRestX, 175, "orward"}});
            Centred();
            PanelText(White, 502, 205, card.distance);
        }
        if (!firstPossible) {
            Centred();
            PanelLines({{LightGreen, 502, 115, "Computer is"}, {LightGreen, 502, 145, "Thinking !"}});
            Delay(800);
            return Option::Second;
        }
        if (!secondPossible) {
            Centred();
            PanelLines({{LightGreen, 502, 175, "Computer is"}, {LightGreen, 502, 205, "Thinking !"}});
            Delay(800);
            return Option::First;
        }
        Awaiting asking(AnswerKind::Letter, "SF");
        char key = ReadPromptKey();
        if (key == 'S' || key == 'F') {
            ToneKeepPace(400, 40);
            return key == 'S' ? Option::First : Option::Second;
        }
    }
}

// Cards 1 and 2: may a token leave START, may one move forward.
void ComputeStartAndForwardFlags() {
    AnalyseForwardMove();
    bool exitTaken = false, anyInStart = false, allInStart = true;
    for (int t = 1; t <= 4; ++t) {
        const TokenRecord& token = Token(game.currentPlayer, t);
        exitTaken = exitTaken || token.pathPosition == 2;
        anyInStart = anyInStart || token.inStart == 1;
        allInStart = allInStart && token.inStart == 1;
    }
    if (exitTaken || !anyInStart) game.cannotStart = 1;
    if (allInStart || game.noTokenCanMove == 1) game.cannotMoveForward = 1;
}

void ClearBlockedMarks() {
    for (int t = 1; t <= 4; ++t) Token(game.currentPlayer, t).blocked = 0;
}

// Prepares the place of a token question: empty body, and the candidates'
// colour, size and justification.
void StartTokenQuestion() {
    ClearPanelBody();
    SetColor(Player(game.currentPlayer).color);
    Triplex(1);
    LeftAligned();
}

void DrawWhichLine() {
    LeftAligned();
    PanelLines({{LightGreen, 435, 80, "OK"}, {White, 463, 80, ". . .  Which"}});
}

void AskStartToken() {
    StartTokenQuestion();
    ScanCandidateTokens(game.currentPlayer, [](int p, int t) { return Token(p, t).inStart == 1; });
    if (ChooseOnlyCandidate()) {
        ShowAutoSelectNotice();
        return;
    }
    DrawWhichLine();
    Centred();
    PanelLines({{White, 502, 115, "Token Do You"},
                {White, 502, 145, "Want To"},
                {LightMagenta, 502, 175, "Start"}});
    LeftAligned();
    PanelText(White, 535, 175, "?");
    Centred();
    ReadTokenNumberUntil([](int p, int t) { return Token(p, t).inStart != 0; });
    game.currentToken = game.enteredNumber;
}

// Returns true when the token was chosen automatically.
bool AskForwardToken(const CandidateTest& candidate, const CandidateTest& accept,
                     std::string_view question) {
    StartTokenQuestion();
    ScanCandidateTokens(game.currentPlayer, candidate);
    if (ChooseOnlyCandidate()) {
        ShowAutoSelectNotice();
        return true;
    }
    DrawWhichLine();
    Centred();
    PanelLines({{White, 502, 115, "Token Moves"},
                {White, 502, 145, "Forward"},
                {LightMagenta, 502, 175, question}});
    ReadTokenNumberUntil(accept);
    game.currentToken = game.enteredNumber;
    return false;
}

bool OnBoardAndFree(int p, int t) {
    const TokenRecord& token = Token(p, t);
    return token.inStart == 0 && token.atHome == 0 && token.blocked == 0;
}

bool MayMoveForward(int p, int t) {
    const TokenRecord& token = Token(p, t);
    return token.inStart != 1 && token.atHome != 1 && token.blocked != 1;
}

// The start or forward choice shared by the 1 and the 2.
Option AskStartOrForward(const TwoOptionCard& card) {
    Option option = AskTwoOptions(card, game.cannotStart == 0, game.cannotMoveForward == 0);
    if (option == Option::First)
        AskStartToken();
    else
        AskForwardToken(OnBoardAndFree, MayMoveForward, card.forwardQuestion);
    return option;
}

// The small "Press Any Key" under a message of the 11; only a key pressed
// after it ends the wait.
void PressAnyKey(int y) {
    Triplex(1);
    PanelText(LightGray, 502, y, "Press Any Key");
    Triplex(2);
    DiscardKeys();
    game.lastKey = ReadKeyPress();
}

// The E / N question of the 11, its four lines from y at intervals of gap,
// drawn again after every other key. Returns true for E.
bool AskExchangeOrNot(int y, int gap, std::initializer_list<PanelLine> lead) {
    for (;;) {
        DrawPanelHeader();
        Triplex(2);
        Centred();
        PanelLines(lead);
        LeftAligned();
        PanelLines({{LightGreen, 435, y, "E"}, {White, 450, y, "xchange ?"}});
        Centred();
        PanelText(LightGray, 502, y + gap, "- or -");
        LeftAligned();
        PanelLines({{LightGreen, 435, y + 2 * gap, "N"}, {White, 450, y + 2 * gap, "o Exchange"}});
        Centred();
        PanelText(White, 502, y + 3 * gap, "desired .");
        Awaiting asking(AnswerKind::Letter, "EN");
        char key = ReadPromptKey();
        if (key == 'E' || key == 'N') {
            ToneKeepPace(400, 40);
            game.exchangeChosen = key == 'E' ? 1 : 0;
            return key == 'E';
        }
    }
}

void AskElevenForwardToken() {
    ClearPanelBody();
    game.cardValue = 11;
    SetColor(Player(game.currentPlayer).color);
    Triplex(1);
    LeftAligned();
    auto fits = [](int p, int t) {
        const TokenRecord& token = Token(p, t);
        return token.inStart == 0 && token.atHome == 0 &&
               token.pathPosition + game.cardValue < 67 && token.cannotMove == 0;
    };
    ScanCandidateTokens(game.currentPlayer, fits);
    if (ChooseOnlyCandidate()) {
        ShowAutoSelectNotice();
        return;
    }
    DrawWhichLine();
    Centred();
    PanelLines({{White, 502, 115, "Token Moves"},
                {White, 502, 145, "Forward"},
                {LightMagenta, 502, 175, "11 Spaces ?"}});
    ReadTokenNumberUntil([](int p, int t) {
        const TokenRecord& token = Token(p, t);
        return token.inStart != 1 && token.atHome != 1 &&
               token.pathPosition + game.cardValue <= 66 && token.cannotMove != 1;
    });
    game.currentToken = game.enteredNumber;
}

}  // namespace

void AskCardOneMove() {
    ClearSidePanel();
    ComputeStartAndForwardFlags();
    ClearPanelBody();
    // Play never gets here with neither move possible (a token on the track
    // can always step one square), but the question would then have no
    // answer: leave with both flags set and no token, like the 2.
    if (game.cannotStart == 1 && game.cannotMoveForward == 1) return;
    AskStartOrForward(CardOne);
}

void AskCardTwoMove() {
    ClearSidePanel();
    ComputeStartAndForwardFlags();
    ClearPanelBody();
    if (game.cannotStart == 0 || game.cannotMoveForward == 0) {
        if (AskStartOrForward(CardTwo) == Option::First) {
            game.startChosen = 1;
            game.forwardChosen = 0;
            game.cardValue = 1;   // carried out as the start of a 1
        } else {
            game.cardValue = 2;
            game.startChosen = 0;
            game.forwardChosen = 1;
        }
    }
    ClearBlockedMarks();
}

void AskCardSevenMove() {
    if (game.noSplitAvailable == 1 && game.noTokenCanMove == 1) return;
    ClearSidePanel();
    if (AskTwoOptions(CardSeven, game.noSplitAvailable == 0, game.noTokenCanMove == 0) ==
        Option::First) {
        game.splitChosen = 1;
        return;
    }
    game.cardValue = 7;
    game.splitChosen = 0;
    auto free = [](int p, int t) { return Token(p, t).blocked == 0; };
    if (AskForwardToken(free, MayMoveForward, CardSeven.forwardQuestion)) Delay(500);
}

void AskCardElevenMove() {
    ClearSidePanel();
    if (game.exchangeAnalysed != 1) AnalyseForwardMove();
    bool forward = game.noTokenCanMove == 0;
    bool exchange = game.noExchangeAvailable == 0;

    if (!forward && !exchange) {
        ShowNoMoveAvailable();
        ClearSidePanel();
        DrawPanelHeader();
        LeftAligned();
        PanelLines({{Yellow, 435, 115, "ZABRO"}, {White, 500, 115, ", there"}});
        Centred();
        PanelLines({{White, 502, 145, "is NO Exchange"},
                    {White, 502, 175, "nor Move."},
                    {White, 502, 205, "Your Turn is"},
                    {White, 502, 235, "Forfeited."}});
        PressAnyKey(265);
        return;
    }
    if (!exchange) {
        ClearPanelBody();
        DrawPanelHeader();
        Centred();
        PanelLines({{White, 502, 115, "You have NO"},
                    {White, 502, 145, "Exchanges !"},
                    {White, 502, 175, "But, You can"},
                    {White, 502, 205, "Move forward"},
                    {White, 502, 235, "11 spaces !"}});
        PressAnyKey(265);
        game.exchangeChosen = 0;
        AskElevenForwardToken();
        return;
    }
    if (!forward) {
        ShowNoMoveAvailable();
        ClearSidePanel();
        bool exchangeTaken = AskExchangeOrNot(185, 25, {{White, 502, 110, "You have NO"},
                                                    {White, 502, 135, "Forward Move !"},
                                                    {White, 502, 160, "But, You can :"}});
        if (exchangeTaken) return;
        // No exchange and no move: the turn is lost.
        ClearPanelBody();
        NameLine(25);
        Triplex(2);
        LeftAligned();
        PanelLines({{LightGreen, 435, 80, "OK"}, {White, 463, 80, ". . .  Since"}});
        Centred();
        PanelLines({{White, 502, 115, "there is NO"},
                    {White, 502, 145, "Move available,"},
                    {White, 502, 175, "Your turn is"},
                    {White, 502, 205, "Forfeited ."}});
        PressAnyKey(260);
        return;
    }
    ClearPanelBody();
    if (AskExchangeOrNot(145, 30, {})) return;
    AskElevenForwardToken();
}
