// The message boxes of the side panel. The testing boxes make the rule test
// they announce and set the flags that make the handler drop the move or ask
// again; the others only announce. All texts are centred Triplex.
#include "dialogs/message_boxes.h"

#include "dialogs/awaited_answer.h"
#include "dialogs/side_panel.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "sound/effects.h"

namespace {

// A box replaces the whole panel before its frame is drawn.
void ClearWholePanel() { DesignBar(Black, 186, 0, 319, 199); }

// Each bar is painted over the one before and lies two units further in, so the order makes the
// rims. For BoxFrameA the brown spans rows 50 to 97, the red 52 to 95 and the black field 54 to
// 93.
void DrawRims(int top, int bottom) {
    DesignBar(Brown, 188, top, 318, bottom);
    DesignBar(Red, 190, top + 2, 316, bottom - 2);
    DesignBar(Black, 192, top + 4, 314, bottom - 4);
}

void BoxTone() { ToneKeepPace(250, 250); }

// The colour is set once and stays in force afterwards, as do the font size and justification the
// caller chose.
void DrawLinesIn(int colour, std::initializer_list<FlashLine> lines) {
    SetColor(colour);
    for (const FlashLine& line : lines) OutTextXY(line.x, line.y, line.text);
}

// The one-line refusals: "No Move Yet !!" and its kin at y = 112.
void ShowOneLineBox(std::string_view text, int waitMs) {
    ClearWholePanel();
    BoxFrameA();
    NameLine(25);
    BoxTone();
    Triplex(3);
    FlashText({{502, 112, text}});
    FlashTextFinish({{502, 112, text}});
    Delay(waitMs);
}

// The two-line boxes: flash, first wait, light cyan, second wait.
void ShowTwoLineBox(std::string_view first, std::string_view second, int firstWaitMs,
                    int secondWaitMs) {
    ClearWholePanel();
    BoxFrameB();
    NameLine(25);
    BoxTone();
    // NameLine leaves size 3 in force, so the size must be set again after it. Its centring is
    // kept, and the lines at x = 502 rely on that.
    Triplex(2);
    FlashText({{502, 105, first}, {502, 130, second}});
    Delay(firstWaitMs);
    FlashTextFinish({{502, 105, first}, {502, 130, second}});
    Delay(secondWaitMs);
}

// "OK ... Since there is NO move, ..." with its own last lines; the panel
// stays 3 seconds and keys typed meanwhile are thrown away.
void ShowSinceThereIsNoMove(std::string_view line3, std::string_view line4,
                            std::string_view last) {
    ClearSidePanel();
    NameLine(35);
    PanelLines({{Yellow, 460, 90, "OK ..."},
                {LightGray, 540, 90, "Since"},
                {LightGray, 502, 120, "there is NO"},
                {LightGray, 502, 150, line3},
                {LightGray, 502, 180, line4},
                {White, 502, 230, last}});
    Delay(3000);
    Triplex(2);
    DiscardKeys();
}

// Both ends are exclusive: positions 2 to 60 count, 1 and 61 do not.
bool OnCommonTrack(const TokenRecord& token) {
    return token.pathPosition > 1 && token.pathPosition < 61;
}

}  // namespace

void BoxFrameA() { DrawRims(50, 97); }
void BoxFrameB() { DrawRims(55, 102); }

// Nothing waits between the draws, and yellow is the colour left standing. A caller that delays
// before FlashTextFinish therefore shows yellow text for that time.
void FlashText(std::initializer_list<FlashLine> lines) {
    for (int pass = 1; pass <= 2; ++pass) {
        DrawLinesIn(DarkGray, lines);
        DrawLinesIn(Yellow, lines);
    }
}

void FlashTextFinish(std::initializer_list<FlashLine> lines) { DrawLinesIn(LightCyan, lines); }

void ShowTurnForfeited() {
    ShowSinceThereIsNoMove("move, your", " turn is  ", "Forfeited.");
}

void ShowDrawAgainNotice() {
    ShowSinceThereIsNoMove("move; Here", "comes your", "Draw Again.");
}

// Leaves the answer in game.retryAnswer, 1 for yes and 0 for no. ReadPromptKey upper-cases the
// key, so a small y or n also counts. Any other key, including an extended key that comes back as
// 0, repeats the whole question with its tone.
void AskRetryAfterProblem() {
    ClearSidePanel();
    char key;
    do {
        NameLine(25);
        PanelLines({{LightGreen, 475, 90, "Problem "},
                    {LightGray, 550, 90, "with"},
                    {LightGray, 502, 115, "your last "},
                    {LightGray, 502, 140, "input ... "}});
        ToneKeepPace(250, 200);
        PanelLines({{LightGray, 502, 165, "Want to try"},
                    {LightGray, 502, 190, "again ?"},
                    {White, 502, 240, "Yes / No"}});
        Triplex(2);
        // Declared after the text and tone, so that it spans just the key read; it ends with each
        // pass of the loop and is made anew for the next.
        Awaiting asking(AnswerKind::Letter, "YN");
        key = ReadPromptKey();
    } while (key != 'Y' && key != 'N');
    game.retryAnswer = key == 'Y' ? 1 : 0;
    ToneKeepPace(400, 40);
}

// Drops the move when all four tokens are in the start or at home and the card is 3 to 12. With
// three tokens in the start, one at home and a 5 drawn, the box appears; one token out on the path
// is enough to return silently. retryRequested is left alone, so this test does not itself ask for
// another try.
void CheckNoMoveYet() {
    for (int t = 1; t <= 4; ++t) {
        const TokenRecord& token = Token(game.currentPlayer, t);
        if (token.inStart != 1 && token.atHome != 1) return;
    }
    // A 1, a 2 or the ZABRO card can still bring a token out.
    if (game.cardValue <= 2 || game.cardValue >= 13) return;
    // The same picture as ShowOneLineBox, but here the tone comes before the panel is cleared.
    BoxTone();
    ClearWholePanel();
    BoxFrameA();
    NameLine(25);
    Triplex(3);
    FlashText({{502, 112, "No Move Yet !!"}});
    FlashTextFinish({{502, 112, "No Move Yet !!"}});
    Delay(1000);
    game.moveAccepted = 0;
}

void CheckStartNotPossible() {
    bool fromStart = Token(game.currentPlayer, game.currentToken).inStart == 1;
    // A 1 always passes, and a 2 passes unless forwardChosen is 1. Every higher card fails, the 13
    // included.
    bool cannotStart = game.cardValue > 2 || (game.cardValue == 2 && game.forwardChosen == 1);
    if (!fromStart || !cannotStart) return;
    ShowTwoLineBox("NOT possible !!", "Try Again !", 1000, 1500);
    game.moveAccepted = 0;
    game.retryRequested = 1;
}

// Refuses a move that would end on another token of the same player. With the current token at 10
// and a 5 drawn, the target is 15, and an own token there sets both flags. The card value is added
// as forward steps, so the result holds only for a move of that kind.
void CheckOwnTokenAtTarget() {
    int target = Token(game.currentPlayer, game.currentToken).pathPosition + game.cardValue;
    if (target == PathHome) return;   // any number of tokens may share HOME
    for (int t = 1; t <= 4; ++t) {
        if (t != game.currentToken && Token(game.currentPlayer, t).pathPosition == target) {
            game.moveAccepted = 0;
            game.retryRequested = 1;
        }
    }
    // The shared flag is tested, not a local result, so a 1 already present on entry also brings
    // up this box. The flag has to be 0 before the call for the answer to concern this move alone.
    if (game.retryRequested != 1) return;
    ShowOneLineBox("No ... own !!", 1500);
    game.moveAccepted = 0;
    game.retryRequested = 1;
}

void CheckOvershootHome() {
    // Landing exactly on PathHome is allowed; one step beyond it is refused.
    if (Token(game.currentPlayer, game.currentToken).pathPosition + game.cardValue > PathHome) {
        game.moveAccepted = 0;
        game.retryRequested = 1;
    }
    // As in CheckOwnTokenAtTarget, a retryRequested of 1 from before the call shows the box too.
    if (game.retryRequested != 1) return;
    ShowOneLineBox("No Move Home!!", 2000);
    game.moveAccepted = 0;
    game.retryRequested = 1;
}

void ShowNoMoveAvailable() { ShowTwoLineBox("NO Move", "Available !", 500, 1000); }

// An exchange needs an opponent's token and an own token, both on the common track. The first such
// pair ends the search with moveAccepted at 1 and noExchangeAvailable at 0. Without a pair,
// retryRequested becomes 0, since another try with the same tokens could not succeed.
void CheckExchangeAvailable() {
    game.moveAccepted = 1;
    for (int q = 1; q <= game.numberOfPlayers; ++q) {
        if (q == game.currentPlayer) continue;
        for (int t = 1; t <= 4; ++t) {
            if (!OnCommonTrack(Token(q, t))) continue;
            // Cleared as soon as an opponent's token is found, before the own tokens are looked
            // at; if none of those qualifies, the end of the function sets it back to 1.
            game.noExchangeAvailable = 0;
            for (int own = 1; own <= 4; ++own)
                if (OnCommonTrack(Token(game.currentPlayer, own))) return;
        }
    }
    ShowTwoLineBox("NO Exchange ", "Available !!", 1000, 1000);
    game.moveAccepted = 0;
    game.retryRequested = 0;
    game.noExchangeAvailable = 1;
}

// A split needs two tokens that are neither in the start nor at home. splitCandidateCount serves
// only as a counter here and is 0 again on return, whatever was found.
void CheckSplitAvailable() {
    game.moveAccepted = 1;
    game.splitCandidateCount = 0;
    for (int t = 1; t <= 4; ++t) {
        const TokenRecord& token = Token(game.currentPlayer, t);
        if (token.inStart == 0 && token.atHome == 0) ++game.splitCandidateCount;
    }
    if (game.splitCandidateCount < 2) {
        ShowTwoLineBox("NO Split ", "Available !!", 1000, 1500);
        game.retryRequested = 0;
        game.noSplitAvailable = 1;
    }
    game.splitCandidateCount = 0;
}

void ShowCannotDoRequest() {
    // One unit wider than the panel frame of ClearSidePanel.
    DesignBar(Black, 186, 0, 319, 199);
    DesignBar(LightBlue, 186, 0, 319, 184);
    DesignBar(DarkGray, 188, 1, 318, 183);
    DesignBar(Black, 190, 3, 316, 181);
    NameLine(30);
    BoxTone();
    PanelLines({{Brown, 502, 80, "I Can NOT"},
                {Brown, 502, 105, "Do Your"},
                {Brown, 502, 130, "Last"},
                {Brown, 502, 155, "Request"},
                {LightGray, 502, 200, "Try Another"}});
    Triplex(2);
    PanelText(White, 502, 230, "Press Any Key");
    // Keys typed ahead are not thrown away: they end the wait at once.
    game.lastKey = ReadKeyPress();
}

void ShowNoMoveAfterAll() {
    int card = game.cardValue;
    ClearSidePanel();
    NameLine(25);
    SetColor(White);
    Triplex(2);
    if (card == 8 || card == 11)
        OutTextXY(502, 50, "has drawn an");
    else if (card == 3 || card == 4 || card == 5 || card == 7 || card == 12 || card == 13)
        OutTextXY(502, 50, "has drawn a");
    PanelText(LightRed, 502, 75, game.cardName);
    ToneKeepPace(500, 500);
    PanelLines({{Yellow, 502, 105, "ZABRO! ...."},
                {LightGreen, 502, 130, "It seems that"},
                {LightGreen, 502, 155, "there is"}});
    bool noMove = card == 3 || card == 4 || card == 5 || card == 7 || card == 8 || card == 12;
    // Cards 11 and 13 report a missing exchange, the six cards above a missing move. Any other
    // value leaves the rows at 185 and 210 empty.
    bool noExchange = card == 11 || card == 13;
    if (noMove || noExchange) {
        PanelText(LightMagenta, 502, 185, noMove ? "NO MOVE" : "NO EXCHANGE");
        PanelText(LightGreen, 502, 210, "After ALL.");
    }
    SetColor(LightGray);
    Triplex(2);
    OutTextXY(502, 245, "Press Any Key");
    game.lastKey = ReadKeyPress();
}

// Clears just the panel body, so the frame and the name line above it must already be on the
// screen. Only cards 11 and 13 add advice in the lower half.
void ShowTryAnotherSelection() {
    ClearPanelBody();
    Triplex(2);
    Centred();
    PanelLines({{Yellow, 502, 70, "OOPS !  Try Another"},
                {LightGreen, 502, 95, "Selection ..."},
                {LightGray, 502, 120, "Your Last is"},
                {LightGray, 502, 145, "NOT allowed !"}});
    if (game.cardValue == 11) {
        PanelLines({{White, 502, 175, "Answer"},
                    {LightRed, 502, 210, "No Exchange"},
                    {LightGreen, 502, 245, "to escape !"}});
    } else if (game.cardValue == 13) {
        // With two players there is just one opponent, so only the token can be chosen
        // differently.
        PanelLines({{White, 502, 175, "Try picking a"},
                    {LightMagenta, 502, 210, "different"},
                    {LightMagenta, 502, 245,
                     game.numberOfPlayers == 2 ? "Token" : "Token/Person"}});
    }
    ToneKeepPace(500, 500);
    // Keys are discarded before the wait, so this call does not throw away those typed during the
    // three seconds.
    DiscardKeys();
    Delay(3000);
    Triplex(2);
}

// Announces only: no flag changes, and keys typed during the wait are not discarded here.
void ShowWipeOutWarning() {
    ClearPanelBody();
    Triplex(2);
    Centred();
    PanelLines({{Yellow, 502, 75, "Try Another"},
                {LightGreen, 502, 100, "Selection ..."},
                {LightGray, 502, 140, "Your Last WILL"},
                {LightGray, 502, 170, "WipeOut your"},
                {LightGray, 502, 200, "Own Token"},
                {LightGreen, 502, 240, "Again Please !"}});
    ToneKeepPace(500, 500);
    Delay(3000);
}
