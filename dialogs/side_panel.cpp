// The side panel: its frame, the card header, the row of candidate tokens,
// the token-number prompt with its console echo, and the notices of an
// automatic choice. Texts are pixels of the 640 x 350 screen, bars design
// units; a step that names no colour, size or justification keeps the one
// in force, as the callers expect.
#include "dialogs/side_panel.h"

#include <cctype>
#include <string>

#include "dialogs/awaited_answer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "presentation/scaling.h"
#include "rules/analysis.h"
#include "sound/effects.h"

namespace {

// The echo of a typed token number sits at these cells of the text grid.
constexpr int EchoColumn = 70, OkColumn = 74, CloseColumn = 76, EchoRow = 19;

std::string DigitText(int digit) { return std::string(1, static_cast<char>('0' + digit)); }

// Shared by the two token prompts: only the colours and the tone differ.
void ReadTokenNumberIn(int colour, int toneMs) {
    char key;
    do {
        SetColor(LightGray);
        OutTextXY(502, 257, "Token -> ___");
        GotoXY(EchoColumn, EchoRow);
        TextColor(colour);
        key = ReadPromptKey();
    } while (key < '1' || key > '4');
    game.enteredNumber = key - '0';

    GotoXY(EchoColumn, EchoRow);
    TextColor(colour);
    Write(DigitText(game.enteredNumber) + "  [");
    GotoXY(OkColumn, EchoRow);
    TextColor(White);
    Write("OK");
    GotoXY(CloseColumn, EchoRow);
    TextColor(colour);
    Write("]");
    ToneKeepPace(500, toneMs);
}

void ShowAutoSelectNoticeFor(int token, std::string_view howChosen) {
    game.tokenDigit = DigitText(token);
    ScreenBar(Black, 400, 200, 600, 265);
    Centred();
    PanelLines({{White, 502, 115, "OK . . . There"},
                {White, 502, 145, "is only one"},
                {White, 502, 175, "token available !"},
                {LightGreen, 502, 225, howChosen},
                {White, 480, 255, "Token #"},
                {Player(game.currentPlayer).color, 550, 255, game.tokenDigit}});
}

// Set when the last prompt key was the 0 that starts an extended key, so
// that its scan code, read next, is ignored too.
bool scanCodeFollows = false;

}  // namespace

// --- The name line ------------------------------------------------------

void NameLine(int y) {
    const PlayerRecord& player = Player(game.currentPlayer);
    Triplex(3);
    Centred();
    PanelText(player.color, 502, y, player.displayName);
}

// --- Keys and choices -----------------------------------------------------

char ReadPromptKey() {
    char key = ReadKey();
    game.lastKey = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    bool isScanCode = scanCodeFollows;
    scanCodeFollows = !isScanCode && key == 0;
    return isScanCode ? 0 : game.lastKey;
}

bool ChooseOnlyCandidate() {
    if (game.selectableCount != 1) return false;
    game.currentToken = game.enteredNumber;
    game.selectableCount = 0;
    game.autoSelected = 1;
    return true;
}

void ReadTokenNumberUntil(const CandidateTest& accept) {
    std::uint8_t taken = 0;
    for (int t = 1; t <= 4; ++t)
        if (accept(game.currentPlayer, t)) taken |= static_cast<std::uint8_t>(1 << t);
    for (;;) {
        ReadTokenNumber(taken);
        if (accept(game.currentPlayer, game.enteredNumber)) return;
        RefuseTokenNumber();
    }
}

// --- The panel ------------------------------------------------------------

void ClearSidePanel() {
    DesignBar(Black, 186, 0, 319, 199);
    DesignBar(LightBlue, 188, 0, 319, 184);
    DesignBar(DarkGray, 190, 2, 317, 182);
    DesignBar(Black, 192, 4, 315, 180);
}

void ClearPanelBody() { DesignBar(Black, 192, 30, 315, 180); }

void DrawPanelHeader() {
    NameLine(25);
    Triplex(2);
    bool an = game.cardValue == 8 || game.cardValue == 11;
    PanelText(White, 502, 55, an ? "has drawn an" : "has drawn a");
    if (game.cardValue < 13) PanelText(LightRed, 502, 80, game.cardName);
}

void ScanCandidateTokens(int player, const CandidateTest& test) {
    game.selectableCount = 0;
    for (int t = 1; t <= 4; ++t) {
        if (test(player, t)) {
            game.enteredNumber = t;
            ++game.selectableCount;
        }
    }
    if (game.selectableCount > 1) DrawCandidateTokens(player, test);
    Centred();
    Triplex(2);
}

void DrawCandidateTokens(int player, const CandidateTest& test) {
    SetColor(Player(player).color);
    Triplex(1);
    LeftAligned();
    for (int t = 1; t <= 4; ++t) {
        if (!test(player, t)) continue;
        // Fixed places: a token keeps its place whether or not its
        // neighbours are offered.
        PutImage(ScaleX(15 * t + 211), ScaleY(135), Player(player).tokenImages[t], CopyPut);
        OutTextXY(30 * t + 425, 230, Token(player, t).label);
    }
}

void ReadTokenNumber() { ReadTokenNumber(0); }

void ReadTokenNumber(std::uint8_t tokens) {
    Awaiting asking(AnswerKind::OwnToken, {}, tokens);
    ReadTokenNumberIn(Player(game.currentPlayer).color, 50);
}

void ReadTargetTokenNumber() {
    // The target's tokens on the track and unmarked, as the row shows them.
    std::uint8_t offered = 0;
    for (int t = 1; t <= 4; ++t) {
        const TokenRecord& token = Token(game.targetPlayer, t);
        if (token.inStart == 0 && token.pathPosition < 61 && token.blocked == 0)
            offered |= static_cast<std::uint8_t>(1 << t);
    }
    Awaiting asking(AnswerKind::OpponentToken, {}, offered);
    ReadTokenNumberIn(Player(game.targetPlayer).color, 60);
}

void RefuseTokenNumber() {
    SetColor(White);
    OutTextXY(502, 257, "Token -> ___");
    TextColor(LightGreen);
    GotoXY(OkColumn, EchoRow);
    Write("NO");
    ToneKeepPace(200, 200);
    Delay(1000);
    GotoXY(EchoColumn, EchoRow);
    Write("       ");
}

void ShowAutoSelectNotice() {
    bool selects = game.cardValue == 13 || (game.cardValue == 11 && game.exchangeChosen == 1);
    ShowAutoSelectNoticeFor(game.currentToken, selects ? "Auto-Select" : "Auto-Move");
}

void ShowSecondAutoSelectNotice() {
    ShowAutoSelectNoticeFor(game.splitSecondToken, "Auto-Select");
}

void WaitDrawAgain() {
    DesignBar(Black, 186, 0, 319, 199);
    DesignBar(Red, 188, 0, 319, 184);
    DesignBar(Brown, 190, 2, 317, 182);
    DesignBar(Black, 192, 4, 315, 180);
    NameLine(35);
    PanelLines({{White, 502, 130, "Press Any Key"},
                {White, 502, 160, "to draw"},
                {White, 502, 190, "again"}});
    Triplex(2);
    game.lastKey = ReadKeyPress();
}

void AskWhichToken() {
    if (game.cardValue != 4) {
        AnalyseForwardMove();
        if (game.noTokenCanMove == 1) return;
    } else {
        AnalyseBackwardMove();
        if (game.noTokenCanMoveBack == 1) return;
    }
    ClearSidePanel();
    DrawPanelHeader();

    auto notBlocked = [](int p, int t) { return Token(p, t).blocked == 0; };
    ScanCandidateTokens(game.currentPlayer, notBlocked);
    if (ChooseOnlyCandidate()) {
        Centred();
        return;   // the caller announces the token
    }
    Triplex(2);
    Centred();
    PanelLines({{White, 502, 115, "Which Token"},
                {White, 502, 145, "do you want"},
                {White, 502, 175, "to move ?"}});
    ReadTokenNumberUntil([](int p, int t) {
        return t >= 1 && t <= 4 && Token(p, t).blocked != 1;
    });
    game.currentToken = game.enteredNumber;
}
