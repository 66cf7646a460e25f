// The closing screen at every end of the program, the run-time failure
// notice, and the whole program's ends through the real executable.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/exit_screen.h"
#include "frontend/setup.h"
#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/game_state.h"

namespace {

using platform::headless::Session;

void InstallExitScreen() {
    game.savedExitProc = GetExitProc();
    SetExitProc(ExitScreen);
}

void StartGraphics() {
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    game.graphDriver = Detect;
    InitGraph(game.graphDriver, game.graphMode, "");
}

bool earlierHandlerRan = false;
void EarlierHandler() { earlierHandlerRan = true; }

class ExitScreenTest : public ::testing::Test {
protected:
    int Run(std::string_view script, void (*gameMain)()) {
        game = GameState{};
        session.reset();
        session = std::make_unique<Session>(script);
        earlierHandlerRan = false;
        SetExitProc(EarlierHandler);
        return session->Run(gameMain);
    }

    // The colour of every pixel of a text cell, or -1 when they differ.
    int CellColour(int column, int row) const {
        const auto screen = session->VisibleScreen();
        const int x0 = 8 * (column - 1), y0 = 14 * (row - 1);
        const int colour = screen[static_cast<std::size_t>(y0 * 640 + x0)];
        for (int y = y0; y < y0 + 14; ++y) {
            for (int x = x0; x < x0 + 8; ++x) {
                if (screen[static_cast<std::size_t>(y * 640 + x)] != colour) return -1;
            }
        }
        return colour;
    }

    bool CellHasColour(int column, int row, int colour) const {
        const auto screen = session->VisibleScreen();
        for (int y = 14 * (row - 1); y < 14 * row; ++y) {
            for (int x = 8 * (column - 1); x < 8 * column; ++x) {
                if (screen[static_cast<std::size_t>(y * 640 + x)] == colour) return true;
            }
        }
        return false;
    }

    std::unique_ptr<Session> session;
};

std::string Pad(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

const std::string WindowIndent(5, ' ');   // window column 1 is screen column 6

// The closing screen after the scroll, as every end without a failure leaves it.
void ExpectClosingScreen(const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[2], "");    // inside the band, above the window
    EXPECT_EQ(lines[3], "");    // the empty line after the version line
    EXPECT_EQ(lines[4], WindowIndent + "ZABRO! may be passed on freely: from friend to friend, through");
    EXPECT_EQ(lines[7], WindowIndent + "passes on both.");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], WindowIndent + "No money may be charged for this game. Modified versions may not");
    EXPECT_EQ(lines[11], WindowIndent + "Zabro team.");
    EXPECT_EQ(lines[14], WindowIndent + "     The Zabro team");
    EXPECT_EQ(lines[15], WindowIndent + "     c/o the ZABRO! project");
    EXPECT_EQ(lines[16], Pad(WindowIndent + "     Reach us by e-mail:", 39) + "Thank You for playing ZABRO!");
    EXPECT_EQ(lines[19], WindowIndent + "E-mail: zabro@example.org");
    EXPECT_EQ(lines[20], "");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("ZABRO!  Ver 2.0  EGA"), std::string::npos) << "scrolled out";
        EXPECT_EQ(line.find("There is an error!"), std::string::npos);
    }
}

struct EndCase {
    const char* label;
    std::string_view script;
    void (*gameMain)();
};
// A failing case names itself by its label, not by its bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.label; }

const EndCase EndCases[] = {
    {"QuitFromGraphics", "",
     [] {
         InstallExitScreen();
         StartGraphics();
         Halt(0);
     }},
    {"HiddenQuitDuringEntry", "Ann{Enter}{Esc}{ahead}=",
     [] {
         InstallExitScreen();
         RunSetup();
     }},
    {"MainReturns", "",
     [] {
         InstallExitScreen();
         StartGraphics();
     }},
};

class ProgramEnds : public ExitScreenTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, ShowTheClosingScreenWithStatusZero) {
    const EndCase& c = GetParam();
    EXPECT_EQ(Run(c.script, c.gameMain), 0);
    ExpectClosingScreen(platform::TextScreenLines());
    // Without a failure the closing screen ends the program at once.
    EXPECT_FALSE(earlierHandlerRan);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEnds, ::testing::ValuesIn(EndCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ExitScreenTest, LeavesGraphicsAndDrawsTheBand) {
    ASSERT_EQ(Run("", EndCases[0].gameMain), 0);
    const auto events = session->Events();
    const auto close = std::find(events.begin(), events.end(), "closegraph");
    ASSERT_NE(close, events.end());
    ASSERT_NE(close + 1, events.end());
    EXPECT_EQ(*(close + 1), "textmode");
    for (std::string_view window : {"window 1 1 80 25", "window 2 2 79 23", "window 3 3 78 22", "window 6 4 77 21"}) {
        EXPECT_NE(std::find(close, events.end(), window), events.end()) << window;
    }
    EXPECT_FALSE(platform::InGraphicsMode());

    // A green band one cell wide around the black area.
    for (auto [column, row] : {std::pair{2, 2}, {79, 2}, {2, 23}, {79, 23}, {40, 2}, {2, 12}, {79, 12}, {40, 23}}) {
        EXPECT_EQ(CellColour(column, row), Green) << column << "," << row;
    }
    for (auto [column, row] : {std::pair{1, 1}, {80, 25}, {3, 3}, {78, 22}, {5, 12}}) {
        EXPECT_EQ(CellColour(column, row), Black) << column << "," << row;
    }
    EXPECT_TRUE(CellHasColour(40, 17, LightRed));    // "T" of the thank-you
    EXPECT_TRUE(CellHasColour(6, 20, White));        // the mail line
    EXPECT_TRUE(CellHasColour(11, 15, LightGray));   // the address
    EXPECT_TRUE(CellHasColour(6, 5, Yellow));        // the notice
}

TEST_F(ExitScreenTest, RunTimeFailureAddsTheNoticeAndTheReport) {
    const int status = Run("", [] {
        InstallExitScreen();
        StartGraphics();
        RunError(201);
    });
    EXPECT_EQ(status, 201);
    EXPECT_TRUE(earlierHandlerRan);   // the chain goes on after the notice

    const auto lines = platform::TextScreenLines();
    ASSERT_EQ(lines.size(), 25u);
    int notice = -1, report = -1;
    for (int i = 0; i < 25; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (line == WindowIndent + "    There is an error!") notice = i;
        if (line.find("Runtime error 201 at ") != std::string::npos) report = i;
    }
    // The notice scrolled the window by four more rows: it stands where the
    // third address line stood, and the thank-you went up with the rest.
    ASSERT_GE(notice, 4);
    const auto row = [&](int i) { return lines[static_cast<std::size_t>(i)]; };
    EXPECT_EQ(row(notice - 4), Pad(WindowIndent + "     Reach us by e-mail:", 39) + "Thank You for playing ZABRO!");
    EXPECT_EQ(row(notice + 1), WindowIndent + "    Please notify me:");
    EXPECT_EQ(CellColour(6, notice), Red);          // the blank red line above (1-based rows)
    EXPECT_EQ(CellColour(37, notice + 3), Red);     // 32 cells wide, from screen column 6
    EXPECT_EQ(CellColour(38, notice + 1), Black);
    EXPECT_TRUE(CellHasColour(10, notice + 1, White));

    ASSERT_GT(report, notice + 1);
    EXPECT_TRUE(row(report).ends_with("."));
}

// The whole program, as a player or a script runs it.
class Executable : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string probe = std::string(ZABRO_EXECUTABLE) + " --version >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "the command line is not built yet";
        dir = std::filesystem::temp_directory_path() /
              ("zabro_exit_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Runs zabro headless with the keys; returns the exit status.
    int RunZabro(std::string_view keys) {
        const std::string command = std::string(ZABRO_EXECUTABLE) + " --headless --seed 7 --keys-text '" +
                                    std::string(keys) + "' --trace " + (dir / "trace.txt").string() +
                                    " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::vector<std::string> Trace() const {
        std::vector<std::string> lines;
        std::ifstream in(dir / "trace.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path dir;
};

// The last trace line is "<t> <kind>".
bool EndsWith(const std::vector<std::string>& trace, std::string_view kind) {
    if (trace.empty()) return false;
    const std::string& last = trace.back();
    return last.size() > kind.size() && last.ends_with(kind) && last[last.size() - kind.size() - 1] == ' ';
}

TEST_F(Executable, HiddenQuitEndsWithStatusZero) {
    EXPECT_EQ(RunZabro("{Esc}{ahead}="), 0);
    const auto trace = Trace();
    EXPECT_TRUE(EndsWith(trace, "exit 0"));
    int tones = 0;
    for (const std::string& line : trace) tones += line.ends_with(" tone 340");
    EXPECT_EQ(tones, 2);
}

TEST_F(Executable, QuitQuestionAtTheFirstDraw) {
    const std::string setup = "Ann{Enter}Bob{Enter}{Enter} {Enter}{Enter}";
    EXPECT_EQ(RunZabro(setup + "{F2}n{F1}{Esc}Y"), 0);
    auto trace = Trace();
    EXPECT_TRUE(EndsWith(trace, "exit 0"));
    int questions = 0;
    for (const std::string& line : trace) questions += line.ends_with("\"DO YOU WANT TO QUIT?\"");
    EXPECT_EQ(questions, 2);

    // Without the "Y" the program still waits at the same draw.
    EXPECT_EQ(RunZabro(setup + "{F2}n{F5}abcd"), 3);
    trace = Trace();
    EXPECT_TRUE(EndsWith(trace, "stop"));
}

}  // namespace
