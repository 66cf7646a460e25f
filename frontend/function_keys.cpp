// The function keys of the draw wait, the quit question and the playing
// instructions. The question and the instructions live on page 1 so that the
// game screen on page 0 is never touched.
#include "frontend/function_keys.h"

#include <string_view>

#include "dialogs/awaited_answer.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "rules/game_state.h"

namespace {

// Serves the keys pressed while the game waits for a card to be drawn. PollFunctionKeys is the
// hub: a toggled setting or a declined quit leads back to waiting, while an ordinary key or the
// end of the instructions returns to the caller. Both side screens are entered through
// ClearPageOne, which moves drawing and display to page 1. ConfirmQuit switches back to page 0
// itself; ShowInstructions does not, so page 1 is still selected after it. Settings, their labels,
// the busy flag and the last key all live in the shared game state.
struct LabelBox {
    int x1, y1, x2, y2, centreX, centreY;
};
// The text centre is stored because it is not the middle of the box: MusicBox runs from 200 to
// 320, middle 260, but its text is centred on 265.
constexpr LabelBox SoundBox{1, 325, 110, 335, 65, 331};
constexpr LabelBox MusicBox{200, 325, 320, 335, 265, 331};
constexpr LabelBox SpeedBox{350, 325, 450, 335, 385, 331};

void DrawLabel(const LabelBox& box, std::string_view text) {
    DrawFunctionKeyLabel(box.x1, box.y1, box.x2, box.y2, box.centreX, box.centreY, text);
}

// Flips a 0/1 setting, relabels its key and puts the game's usual font back.
void Toggle(byte& setting, PString<12>& label, std::string_view labelOn,
            std::string_view labelOff, const LabelBox& box) {
    // The flag stays up until the font is back, covering the whole time in which setting, label
    // and screen can disagree.
    game.functionKeyBusy = 1;
    // Works only for 0 and 1: 1 - 0 gives 1 and 1 - 1 gives 0. The label names the state now in
    // force, so slowMode 1 reads "F4-SlowMode".
    setting = static_cast<byte>(1 - setting);
    label = setting == 1 ? labelOn : labelOff;
    DrawLabel(box, label);
    // Only the font is restored; the centred justification, light gray colour and blue fill set by
    // the label drawing stay in force.
    SetTextStyle(TriplexFont, HorizDir, 2);
    game.functionKeyBusy = 0;
}

// Wipes the page before showing it, so no old contents appear when coming from page 0. Page 1
// stays both active and visible; switching back is left to others.
void ClearPageOne() {
    SetActivePage(1);
    SetFillStyle(SolidFill, Black);
    Bar(0, 0, 640, 350);
    SetVisualPage(1);
}

// Changes a to z only: 'n' becomes 110 - 97 + 65 = 78, 'N'. Anything else, including the 0 of an
// extended key, passes through.
char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// These lines carry their own colour and are all centred, whereas on the later pages the kind of
// line decides both colour and position.
struct FirstPageLine {
    int y;
    int colour;
    std::string_view text;
};
constexpr FirstPageLine FirstPage[] = {
    {80, Yellow, "ALL rules of the game have been built into"},
    {110, Yellow, "this computer adaptation. "},
    {150, White, "When only one option is available, the computer"},
    {180, White, "will automatically Select or Move the Token."},
};

// Lines of one page must stay together in the table, since each change of page number ends the
// page being drawn.
struct Line {
    enum Kind { Title, Heading, Body };
    int page;
    int y;
    Kind kind;
    std::string_view text;
};
// Pages 2 to 4, in the order they are drawn.
constexpr Line InstructionLines[] = {
    {2, 30, Line::Title, "General Instructions for playing ZABRO!"},
    {2, 70, Line::Heading, "Object of the Game:"},
    {2, 90, Line::Body, "The player, who's 4 tokens make it from START to HOME, wins."},
    {2, 120, Line::Heading, "Your First turn:"},
    {2, 140, Line::Body, "You are looking for a \"1\", \"2\", or \"ZABRO\" to begin play.  If one of"},
    {2, 155, Line::Body, "the other players has already started, and you draw a \"ZABRO\", you"},
    {2, 170, Line::Body, "will cause his/her token to be sent back to Start. At that"},
    {2, 185, Line::Body, "time, your token will take his/her place. Otherwise, if you"},
    {2, 200, Line::Body, "draw ZABRO and no one else has started, the turn is forfeited."},
    {2, 230, Line::Heading, "Diamond Squares:"},
    {2, 250, Line::Body, "No token may move Forward Over or Land On the Diamond square"},
    {2, 265, Line::Body, "of its own color. However, your own Diamond square may be "},
    {2, 280, Line::Body, "crossed on a backward move - \"4\" - or by bumping another "},
    {2, 295, Line::Body, "player - \"ZABRO\" and \"11\". "},
    {3, 30, Line::Heading, "Slides:"},
    {3, 50, Line::Body, "A token, which lands precisely on the beginning square of a"},
    {3, 65, Line::Body, "slide of a Different Color, \"slides\" directly to the end of"},
    {3, 80, Line::Body, "that slide.  ALL tokens, including your own, on the slide"},
    {3, 95, Line::Body, "are sent back to their respective START."},
    {3, 125, Line::Heading, "Sending Opponents back to Start:"},
    {3, 145, Line::Body, "A token is sent back to start if:  a player's token lands"},
    {3, 160, Line::Body, "on a square occupied by an opponent; a player draws a ZABRO"},
    {3, 175, Line::Body, "card; or a token is located anywhere on a Slide when a player's"},
    {3, 190, Line::Body, "token slides down."},
    {3, 220, Line::Heading, "Split \"7\":"},
    {3, 240, Line::Body, "Using a Split \"7\" to START a token is NOT allowed. "},
    {3, 255, Line::Body, "When you choose the Split \"7\" move, ALL tokens will move"},
    {3, 270, Line::Body, "in a Forward Direction."},
    {4, 30, Line::Heading, "Home:"},
    {4, 50, Line::Body, "A token enters HOME \"only\" on the draw of a card which will"},
    {4, 65, Line::Body, "allow moving the token the EXACT number of spaces necessary"},
    {4, 80, Line::Body, "to reach it. If available, Split \"7\" move is perfect here!"},
    {4, 110, Line::Heading, "Safety Zones:"},
    {4, 130, Line::Body, "A token enters only the Safety Zone of it's color."},
    {4, 145, Line::Body, "Tokens in the Safety Zone are NOT affected by a card \"11\""},
    {4, 160, Line::Body, "or \"ZABRO\".  A token can move backwards out of it's Safety"},
    {4, 175, Line::Body, "Zone and on subsequent turns move back into the Zone."},
    {4, 205, Line::Heading, "Moving Tokens:"},
    {4, 225, Line::Body, "Once you have STARTED a token, it will move forward around"},
    {4, 240, Line::Body, "the board, unless otherwise directed by the drawn card. Tokens"},
    {4, 255, Line::Body, "may pass each other, but tokens of the same color can not"},
    {4, 270, Line::Body, "occupy the same space. If a player is unable to move, he/she"},
    {4, 285, Line::Body, "forfeits the turn.  But, if possible, a player MUST make any "},
    {4, 300, Line::Body, "move directed by the card drawn, whether or not it is to his/her"},
    {4, 315, Line::Body, "advantage."},
};

// TitleX is a middle, because titles are drawn centred; the other two are left edges.
constexpr int TitleX = 320, HeadingX = 20, BodyX = 50;

// The key hint at the foot of every page, then the page is wiped for the next.
void EndPage() {
    SetColor(LightGray);
    // Uses the justification in force: centred on 450 on the first page, starting at 450 on the
    // later ones.
    OutTextXY(450, 330, "<Press Any Key>");
    Awaiting asking(AnswerKind::PersonOnly);
    game.lastKey = ReadKeyPress();
    // Acts on the active page, so page 1 must have been selected before the instructions start.
    SetFillStyle(SolidFill, Black);
    Bar(0, 0, 640, 350);
}

}  // namespace

void DrawFunctionKeyLabel(int x1, int y1, int x2, int y2, int centreX, int centreY,
                          std::string_view text) {
    SetTextJustify(CenterText, CenterText);
    SetColor(LightGray);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetFillStyle(SolidFill, Blue);
    // The bar must come before the text: it erases the old label, whose letters would otherwise
    // show through the new one.
    Bar(x1, y1, x2, y2);
    OutTextXY(centreX, centreY, text);
}

void PollFunctionKeys() {
    for (;;) {
        // Lasts for one pass of the loop, so it still exists while ConfirmQuit or EndPage creates
        // its own.
        Awaiting asking(AnswerKind::Draw);
        WaitForKey();
        const char key = ReadKey();
        if (key == 0) {
            // An extended key arrives as 0 followed by its scan code. The second read must take
            // that code, or the next pass would treat it as an ordinary key.
            switch (ReadKey()) {
            case ScanF1:
                Toggle(game.soundOn, game.soundLabel, "F1-SoundOn", "F1-SoundOff", SoundBox);
                continue;
            case ScanF2:
                // Lowered again at the end of ConfirmQuit, once the answer is No.
                game.functionKeyBusy = 1;
                break;   // to the quit question
            case ScanF3:
                Toggle(game.musicOn, game.musicLabel, "F3-MusicOn", "F3-MusicOff", MusicBox);
                continue;
            case ScanF4:
                Toggle(game.slowMode, game.speedLabel, "F4-SlowMode", "F4-FastMode", SpeedBox);
                continue;
            case ScanF5:
                ClearPageOne();
                SetTextStyle(DefaultFont, HorizDir, 1);
                SetColor(White);
                ShowInstructions();
                // Tells this return apart from one that draws a card.
                game.instructionsShown = 1;
                SetTextStyle(TriplexFont, HorizDir, 2);
                return;
            default:
                return;   // any other extended key draws the card
            }
        } else if (key != KeyCtrlC && key != KeyEsc) {
            return;       // the key that draws the card
        }
        ClearPageOne();
        ConfirmQuit();
    }
}

void ConfirmQuit() {
    SetFillStyle(SolidFill, Blue);
    Bar(50, 50, 590, 300);
    SetTextStyle(TriplexFont, HorizDir, 2);
    SetTextJustify(CenterText, CenterText);
    SetColor(Yellow);
    Awaiting asking(AnswerKind::PersonOnly, "YN");
    // Any key but Y or N, in either case, asks again; Esc does not count as No.
    do {
        OutTextXY(320, 150, "DO YOU WANT TO QUIT?");
        OutTextXY(320, 180, "Yes / No");
        game.lastKey = ReadKey();
    } while (UpCase(game.lastKey) != 'Y' && UpCase(game.lastKey) != 'N');

    if (UpCase(game.lastKey) == 'Y') {
        TextMode(CO80);
        // Halt ends the program, so the lines below run only for No.
        Halt(0);
    }
    // Page 0 still holds the game screen, so switching back needs no redrawing.
    SetActivePage(0);
    SetVisualPage(0);
    game.functionKeyBusy = 0;
}

void ShowInstructions() {
    SetTextStyle(TriplexFont, HorizDir, 1);
    SetTextJustify(CenterText, CenterText);
    for (const FirstPageLine& line : FirstPage) {
        SetColor(line.colour);
        OutTextXY(320, line.y, line.text);
    }
    EndPage();

    SetTextStyle(DefaultFont, HorizDir, 1);
    // Starting from the first entry's page keeps the loop from ending a page before anything is
    // drawn.
    int page = InstructionLines[0].page;
    for (const Line& line : InstructionLines) {
        if (line.page != page) {
            EndPage();
            page = line.page;
        }
        switch (line.kind) {
        case Line::Title:
            SetTextJustify(CenterText, CenterText);
            SetColor(LightGreen);
            OutTextXY(TitleX, line.y, line.text);
            // Headings and body lines rely on this left justification, so a title has to come
            // before them in the table.
            SetTextJustify(LeftText, CenterText);
            break;
        case Line::Heading:
            SetColor(Yellow);
            OutTextXY(HeadingX, line.y, line.text);
            break;
        case Line::Body:
            SetColor(White);
            OutTextXY(BodyX, line.y, line.text);
            break;
        }
    }
    // No entry follows the last page to trigger its end inside the loop.
    EndPage();
    SetTextJustify(CenterText, CenterText);
}
