// The front end of a run: the title in text mode, the entry of the players'
// names, the credits and key help, the two options, and the start of the
// graphics with the board and the tokens in START.
#include "frontend/setup.h"

#include <string>
#include <string_view>

#include "dialogs/awaited_answer.h"
#include "frontend/computer_seats.h"
#include "frontend/token_pictures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/speaker.h"
#include "presentation/board.h"
#include "rules/game_state.h"

namespace {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
// The short low beep of a key that would take a name past its ten characters.
constexpr int NameFullBeepHz = 200, NameFullBeepMs = 60;

// Code page 437 double-line frame characters.
constexpr char FrameTopLeft = static_cast<char>(201);
constexpr char FrameHorizontal = static_cast<char>(205);
constexpr char FrameTopRight = static_cast<char>(187);
constexpr char FrameVertical = static_cast<char>(186);
constexpr char FrameBottomLeft = static_cast<char>(200);
constexpr char FrameBottomRight = static_cast<char>(188);

struct Box {
    int x1, y1, x2, y2;
};
constexpr Box TitleBox{2, 2, 23, 7};
constexpr Box WelcomeBox{58, 18, 78, 21};
constexpr Box EntryBox{21, 8, 60, 17};

// Positions below are screen columns and rows; the console's cursor is
// relative to the current window, whose top-left corner is given here.
int windowLeft = 1;
int windowTop = 1;

void SetWindow(int x1, int y1, int x2, int y2) {
    Window(x1, y1, x2, y2);
    windowLeft = x1;
    windowTop = y1;
}

void FullScreenWindow() { SetWindow(1, 1, ScreenColumns, ScreenRows); }

void WriteAt(int column, int row, int colour, std::string_view text) {
    TextColor(colour);
    GotoXY(column - windowLeft + 1, row - windowTop + 1);
    Write(text);
}

// Clears the box, frames it on the full screen and leaves its inside as the
// window.
void OpenBox(const Box& box) {
    SetWindow(box.x1, box.y1, box.x2, box.y2);
    TextBackground(Black);
    ClrScr();
    FullScreenWindow();
    DrawFrame(box.x1, box.y1, box.x2, box.y2);
    SetWindow(box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1);
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void ShowTitle() {
    TextMode(CO80);
    FullScreenWindow();
    TextBackground(Black);
    ClrScr();

    OpenBox(TitleBox);
    WriteAt(9, 3, LightRed, "ZABRO!");
    WriteAt(4, 4, LightGreen, "Copyright (c) 2026");
    WriteAt(4, 5, Yellow, "by the Zabro team");
    WriteAt(4, 6, LightGray, "  Ver 2.0  EGA   ");

    OpenBox(WelcomeBox);
    WriteAt(60, 19, LightBlue, "Welcome to a Game");
    WriteAt(60, 20, LightBlue, "    of ZABRO!    ");

    OpenBox(EntryBox);
    Delay(20);
}

// Esc with "=" already typed behind it leaves the game from the name entry.
// The beeps sound whatever the sound switch says.
[[noreturn]] void HiddenQuit() {
    for (int beep = 1; beep <= 2; ++beep) {
        Sound(340);
        Delay(150);
        NoSound();
        Delay(150);
    }
    TextMode(CO80);
    Halt(0);
}

// A cursor move off the window's left edge is ignored, as the console does
// with any position outside the window.
void CursorLeft() {
    if (WhereX() > 1) GotoXY(WhereX() - 1, WhereY());
}

// A key that would take the name past what it keeps is not echoed: a short
// low beep says so, whatever the sound switch says.
void RefuseNameCharacter() {
    Sound(NameFullBeepHz);
    Delay(NameFullBeepMs);
    NoSound();
}

void TypeNameCharacter(char key) {
    if (game.nameInput.size() >= game.nameInput.capacity()) {
        RefuseNameCharacter();
        return;
    }
    game.nameInput = game.nameInput.str() + key;
    WriteChar(key);
}

// With nothing typed there is nothing to rub out, not even the row's label.
void RubOutNameCharacter() {
    if (game.nameInput.empty()) return;
    game.nameInput = game.nameInput.view().substr(0, game.nameInput.size() - 1);
    CursorLeft();
    WriteChar(' ');
    CursorLeft();
}

// The row being entered is the computer's: its name is in nameInput.
bool computerRow = false;

// The entry box's last inner row holds the hint, or why a key was refused.
constexpr int HintRow = 16;
bool refusalShown = false;

// A line centred in the entry box's hint row; the cursor and the colour of
// the row being entered stay as they were.
void ShowHintLine(int colour, std::string_view text) {
    const int column = WhereX(), row = WhereY();
    GotoXY(1, HintRow - windowTop + 1);
    ClrEol();
    WriteAt(22 + (38 - static_cast<int>(text.size())) / 2, HintRow, colour, text);
    GotoXY(column, row);
    TextColor(White);
}

// Tab or Enter on an empty row refused because a person must stay at the
// table: the hint row says so until the row is taken.
void SayAPersonMustPlay() {
    ShowHintLine(Yellow, "A person must play too: type a name");
    refusalShown = true;
}

// Its level while the row is entered.
int rowLevel = 1;

// The hint line under the rows, in its own colour.
void ShowHint(const std::string& hint) {
    ShowHintLine(LightGray, hint);
}

// A computer's row shows its level after the dots, and the hint says what
// Tab does now; level -1 rubs the level out (the row is a person's).
void ShowRowLevel(int row, int level) {
    const int x = WhereX(), y = WhereY();
    WriteAt(LevelColumn, 11 + row, ComputerNameColour, level < 0 ? std::string(6, ' ') : std::string(LevelNames[level]) + std::string(6 - LevelNames[level].size(), ' '));
    GotoXY(x, y);
    TextColor(White);
    ShowHint(ComputerHint(level));
}

void TakeComputerSeat(int row) {
    game.nameInput = ComputerSeatName(row);
    computerRow = true;
    rowLevel = game.computerLevel % LevelCount;
    TextColor(ComputerNameColour);
    Write(game.nameInput);
    TextColor(White);
    ShowRowLevel(row, rowLevel);
}

// The computer's name goes whole, and the row is a person's again.
void GiveUpComputerSeat(int row) {
    for (std::size_t n = 0; n < game.nameInput.size(); ++n) CursorLeft();
    Write(std::string(game.nameInput.size(), ' '));
    for (std::size_t n = 0; n < game.nameInput.size(); ++n) CursorLeft();
    game.nameInput = "";
    computerRow = false;
    ShowRowLevel(row, -1);
}

// Tab again on a computer's row: its next level, easy, normal, hard, easy...
void NextComputerLevel(int row) {
    rowLevel = (rowLevel + 1) % LevelCount;
    ShowRowLevel(row, rowLevel);
}

// Reads one name at the cursor into nameInput, up to Enter. The first key may
// be the hidden quit. What the entry shows is always the name kept. Tab on the
// empty row makes it a computer player's.
void ReadName(int row) {
    Awaiting asking(AnswerKind::TypedName);
    computerRow = false;
    WaitForKey();
    char key = ReadKey();
    if (key == KeyEsc && KeyPressed()) {
        key = ReadKey();
        if (key == '=') HiddenQuit();
    }

    game.nameInput = "";
    for (; key != KeyEnter; key = ReadKey()) {
        if (key == 0) {
            ReadKey();  // a function or arrow key has no place in a name
        } else if (computerRow) {
            // the computer's name is taken whole or rubbed out whole
            if (key == KeyBackspace) GiveUpComputerSeat(row);
            else if (key == KeyTab) NextComputerLevel(row);
        } else if (key == KeyTab && game.nameInput.empty()) {
            if (MayAddComputerSeat(row)) TakeComputerSeat(row);
            else SayAPersonMustPlay();
        } else if (key == KeyBackspace) {
            RubOutNameCharacter();
        } else if (IsNameCharacter(static_cast<unsigned char>(key))) {
            TypeNameCharacter(key);
        }  // control keys (Esc, Tab, Ctrl and a letter) and symbols type nothing
    }
}

// A lone Enter or a lone blank is no name; otherwise the blanks around the
// name go.
void TrimName() {
    std::string name = game.nameInput.str();
    if (name == "\r" || name == " ") {
        name.clear();
    } else {
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    game.nameInput = name;
}

bool BlankName() {
    for (char c : game.nameInput.view())
        if (c != ' ' && c != KeyEnter) return false;
    return true;
}

void EnterPlayers() {
    for (;;) {
        ClrScr();
        WriteAt(26, 10, LightMagenta, "     Who are the players?");
        const std::string hint = ComputerHint();
        WriteAt(22 + (38 - static_cast<int>(hint.size())) / 2, HintRow, LightGray, hint);
        refusalShown = false;
        game.numberOfPlayers = 0;
        game.computerPlayer = {};
        // Rows the command line gives the computer: the last ones, or all
        // from the first row a person leaves empty.
        int computersLeft = game.computerRows;
        int firstComputerRow = 4 - game.computerRows + 1;
        int i = 0;
        do {
            ++i;
            for (;;) {
                TextColor(LightGray);
                GotoXY(31 - windowLeft + 1, 11 + i - windowTop + 1);
                // The number and its dots are one write, as one row of the list.
                Write(std::to_string(i) + "> ..........");
                GotoXY(34 - windowLeft + 1, 11 + i - windowTop + 1);
                TextColor(White);

                if (computersLeft > 0 && i >= firstComputerRow) {
                    TakeComputerSeat(i);
                } else {
                    ReadName(i);
                    if (BlankName() && computersLeft > 0) {
                        firstComputerRow = i;
                        TakeComputerSeat(i);
                    }
                }
                // A person must stay at the table: the row is asked again.
                if (computerRow || !BlankName() || MayEndEntry(i)) break;
                SayAPersonMustPlay();
            }
            if (refusalShown) {
                ShowHintLine(LightGray, hint);
                refusalShown = false;
            }
            if (computerRow && i >= firstComputerRow) --computersLeft;
            ClrEol();
            if (computerRow) {
                ShowRowLevel(i, rowLevel);   // kept in the row once it is entered
                ShowHint(ComputerHint());
            }
            TextColor(LightGray);
            TrimName();
            if (!game.nameInput.empty()) {
                game.numberOfPlayers = static_cast<int16>(i);
                Player(i).name = game.nameInput.view();
                game.computerPlayer[static_cast<std::size_t>(i)] = computerRow ? 1 : 0;
                game.computerLevels[static_cast<std::size_t>(i)] = static_cast<byte>(computerRow ? rowLevel : 1);
            }
        } while (!game.nameInput.empty() && game.numberOfPlayers != 4 &&
                 !(game.computerRows > 0 && computersLeft == 0 && i >= firstComputerRow));

        if (game.numberOfPlayers >= 2) break;

        ClrScr();
        WriteAt(24, 11, White, "Zabro, there must be at least");
        WriteAt(24, 12, White, "two players. Try it again please.");
        WriteAt(24, 14, LightGray, "                  <Press Any Key>");
        ReadKeyPress();
    }
    ClrScr();
    game.currentPlayer = 0;
}

constexpr std::string_view FunctionKeyHelp[] = {
    "F1 - Toggles ALL Sound on/off",
    "F2 - Quits the game",
    "F3 - Toggles GAME is WON music on/off",
    "F4 - Toggles between Fast and Slow Mode",
    "F5 - Playing Instructions",
};

void ShowCredits() {
    FullScreenWindow();
    TextBackground(Black);
    ClrScr();
    WriteAt(5, 4, LightGray, "Trademark notice:");
    WriteAt(6, 5, LightGray, "ZABRO!");
    WriteAt(6, 6, LightGray, "is a trademark of the Zabro team.");
    WriteAt(30, 9, LightGreen, "This computer animated version of the ZABRO!");
    WriteAt(31, 10, LightGreen, "game was programmed by the Zabro team");
    WriteAt(32, 11, LightGreen, "for free distribution.");
    WriteAt(20, 14, White, "When DRAWING your Card:");
    int row = 16;
    for (std::string_view line : FunctionKeyHelp) WriteAt(25, row++, LightGray, line);
    WriteAt(60, 24, Yellow, "<Press any Key>");
    DiscardKeys();
    ReadKeyPress();
}

void WriteAnswerPrompt(int row) {
    WriteAt(15, row, Yellow, "[Y]");
    TextColor(Cyan);
    Write("es");
    TextColor(LightGray);
    Write("/");
    TextColor(Yellow);
    Write("n");
    TextColor(Cyan);
    Write("o");
}

// Enter, "y" or "Y" is Yes, "n" or "N" is No; any other key asks again.
bool IsAnswer(char key) { return key == KeyEnter || key == 'Y' || key == 'N'; }

void AskOptions() {
    FullScreenWindow();
    TextBackground(Black);
    ClrScr();
    TextColor(LightRed);

    char key;
    do {
        // The title keeps whatever colour the cursor last wrote in.
        GotoXY(10, 5);
        Write("                        ZABRO!   ");
        WriteAt(10, 10, LightGreen, "Options for your game: ");
        WriteAt(10, 12, LightGray, "   SLIDE is Active during a Card 11 - Exchange");
        Write(" ,and Zabro Card - Bump.");
        WriteAnswerPrompt(14);
        Awaiting asking(AnswerKind::Letter, "YN");
        key = UpCase(ReadKey());
    } while (!IsAnswer(key));
    game.slideOnExchangeBump = (key == 'N') ? 0 : 1;

    do {
        WriteAt(15, 14, Black, "[Y]es/no");
        WriteAt(10, 16, White, "   Speed Up the game?? CARD is not shown.");
        WriteAnswerPrompt(18);
        Awaiting asking(AnswerKind::Letter, "YN");
        key = UpCase(ReadKey());
    } while (!IsAnswer(key));
    if (key == 'N') {
        game.slowMode = 1;
        game.speedLabel = "F4-SlowMode";
    } else {
        game.slowMode = 0;
        game.speedLabel = "F4-FastMode";
    }
}

[[noreturn]] void GraphicsStartFailed(std::string_view prefix, int code) {
    TextMode(CO80);
    WriteLn(std::string(prefix) + GraphErrorMsg(code));
    Delay(5000);
    Halt(0);
}

void StartGraphics() {
    if (RegisterBGIdriver(BuiltInEgaVgaDriver()) < 0) GraphicsStartFailed("EGA: ", GraphResult());
    if (RegisterBGIfont(BuiltInTriplexFont()) < 0) GraphicsStartFailed("Triplex: ", GraphResult());
    game.graphDriver = Detect;
    InitGraph(game.graphDriver, game.graphMode, "");
    if (GraphResult() != grOk) GraphicsStartFailed("Graphics Init Error: ", game.graphDriver);
    // Console writes (the typed token numbers) must show on the graphics page.
    SetDirectVideo(false);

    game.boardPicture = SavedImage(StoredBoardPicture());
    SetActivePage(0);
    SetVisualPage(0);
    PutImage(0, 0, game.boardPicture, CopyPut);
}

}  // namespace

void DrawFrame(int x1, int y1, int x2, int y2) {
    if (!(x1 < x2 && y1 < y2 && x1 >= 1 && y1 >= 1 && x2 <= ScreenColumns && y2 <= ScreenRows)) return;
    const int column = WhereX();
    const int row = WhereY();
    TextColor(White);

    const std::string line(static_cast<std::size_t>(x2 - x1 - 1), FrameHorizontal);
    GotoXY(x1, y1);
    Write(FrameTopLeft + line + FrameTopRight);
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        GotoXY(x2, y);
        WriteChar(FrameVertical);
        GotoXY(x1, y);
        WriteChar(FrameVertical);
    }
    GotoXY(x1, y2);
    Write(FrameBottomLeft + line + FrameBottomRight);

    GotoXY(column, row);
}

void RunSetup() {
    ShowTitle();
    EnterPlayers();
    ShowCredits();
    AskOptions();
    StartGraphics();
    BuildTokenPictures();
    CaptureSquareBackgrounds();
    Delay(100);
    PutImage(0, 0, game.boardPicture, CopyPut);
    DrawStartTokens();
}
