// The closing screen, shown at every end of the program, and the notice that
// asks for a report when a run-time failure is what ends it.
#include "frontend/exit_screen.h"

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/program.h"
#include "rules/game_state.h"

namespace {

constexpr std::string_view VersionLine = "  ZABRO!  Ver ";
constexpr std::string_view Version = "2.0  EGA";

// Two paragraphs: four lines, an empty line, three lines.
constexpr std::string_view DistributionNotice[] = {
    "ZABRO! may be passed on freely: from friend to friend, through",
    "bulletin boards or in any other way. The program file zabro and",
    "its README.md belong together; whoever passes one of them on",
    "passes on both.",
    "No money may be charged for this game. Modified versions may not",
    "be distributed as ZABRO! without the written permission of the",
    "Zabro team.",
};

// The thank-you line is written beside the third, from screen column 40 on,
// so these stay short.
constexpr std::string_view AddressLines[] = {
    "     The Zabro team",
    "     c/o the ZABRO! project",
    "     Reach us by e-mail:",
};

constexpr std::string_view MailLine = "E-mail: zabro@example.org";

constexpr std::string_view ErrorNotice[] = {
    "                                ",
    "    There is an error!          ",
    "    Please notify me:           ",
    "                                ",
};

}  // namespace

void ExitScreen() {
    CloseGraph();
    TextMode(CO80);

    Window(1, 1, 80, 25);
    TextBackground(Black);
    TextColor(White);
    ClrScr();
    // A green band one character wide around a black area.
    Window(2, 2, 79, 23);
    TextBackground(Green);
    ClrScr();
    Window(3, 3, 78, 22);
    TextBackground(Black);
    ClrScr();
    Window(6, 4, 77, 21);
    TextBackground(Black);
    ClrScr();

    TextColor(White);
    WriteLn(std::string(VersionLine) + std::string(Version));
    WriteLn();

    TextColor(Yellow);
    for (int i = 0; i < 7; ++i) {
        WriteLn(DistributionNotice[i]);
        if (i == 3) WriteLn();
    }
    WriteLn();
    WriteLn();

    TextColor(LightGray);
    for (std::string_view line : AddressLines) WriteLn(line);
    WriteLn();
    WriteLn();

    // This line end falls on the window's last row: the window scrolls up one
    // row, so the thank-you below lands beside the third address line.
    TextColor(White);
    WriteLn(MailLine);

    TextColor(LightRed);
    GotoXY(35, 14);
    WriteLn("Thank You for playing ZABRO!");

    if (!RunTimeErrorPending()) return;

    TextColor(White);
    TextBackground(Red);
    WriteLn();
    WriteLn();
    for (std::string_view line : ErrorNotice) WriteLn(line);
    WriteLn();
    SetExitProc(game.savedExitProc);
}
