// The title, the player entry, the credits, the options and the graphics
// start, driven by key scripts through a headless session.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/computer_seats.h"
#include "frontend/setup.h"
#include "hosts/headless/session.h"
#include "platform/host.h"
#include "platform/program.h"
#include "platform/surface.h"
#include "presentation/board.h"
#include "rules/game_state.h"

namespace {

using platform::headless::Session;

constexpr int ScriptRanOut = 3;
// After the names: the credits' key, then Yes to both options.
constexpr std::string_view AfterNames = " {Enter}{Enter}";

class SetupTest : public ::testing::Test {
protected:
    // Runs the front end under a fresh session; returns the exit status (3
    // when the script ran out while a key was awaited).
    int Run(std::string_view script) {
        game = GameState{};
        session.reset();
        session = std::make_unique<Session>(script);
        return session->Run([] { RunSetup(); });
    }

    int CountEvents(std::string_view needle) const {
        const auto events = session->Events();
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
            return e.find(needle) != std::string::npos;
        }));
    }

    bool HasEvent(std::string_view event) const {
        const auto events = session->Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int p = 1; p <= game.numberOfPlayers; ++p) names.push_back(Player(p).name.str());
        return names;
    }

    std::unique_ptr<Session> session;
};

// Console text as the trace writes it.
std::string ConsoleEvent(int column, int row, int colour, std::string_view text) {
    return "console " + std::to_string(column) + " " + std::to_string(row) + " " +
           std::to_string(colour) + " 0 " + platform::TraceString(text);
}

// The text at a 1-based screen column of a text screen line.
std::string At(const std::string& line, int column, std::size_t length) {
    if (line.size() < static_cast<std::size_t>(column - 1)) return {};
    return line.substr(static_cast<std::size_t>(column - 1), length);
}

struct EntryCase {
    const char* label;
    std::string_view entry;
    std::vector<std::string> names;
    int apologies;
};
// A failing case names itself by its label, not by its bytes.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.label; }

const EntryCase EntryCases[] = {
    {"EnterAtFirstName", "{Enter} Ann{Enter}Bob{Enter}{Enter}", {"Ann", "Bob"}, 1},
    {"OneNameThenEnter", "Ann{Enter}{Enter} Cy{Enter}Di{Enter}{Enter}", {"Cy", "Di"}, 1},
    {"FourNamesEndTheEntry", "A{Enter}B{Enter}C{Enter}D{Enter}", {"A", "B", "C", "D"}, 0},
    {"BlanksAroundAreTrimmed", "  Ann  {Enter}Bob{Enter}{Enter}", {"Ann", "Bob"}, 0},
    {"InnerBlanksStay", "Ann Lee{Enter}Bob{Enter}{Enter}", {"Ann Lee", "Bob"}, 0},
    {"TenCharactersKept", "Bartholomew{Enter}Bob{Enter}{Enter}", {"Bartholome", "Bob"}, 0},
    {"BackspaceRemovesLastCharacter", "Annx{Backspace}{Enter}Bo{Backspace}{Backspace}Cy{Enter}{Enter}",
     {"Ann", "Cy"}, 0},
    {"BackspaceAfterTheLimit", "Bartholomew{Backspace}{Enter}Bob{Enter}{Enter}", {"Bartholom", "Bob"}, 0},
    {"NameOfBlanksEndsTheEntry", "Ann{Enter}Bob{Enter}   {Enter}", {"Ann", "Bob"}, 0},
    {"LoneBlankEndsTheEntry", "Ann{Enter}Bob{Enter} {Enter}", {"Ann", "Bob"}, 0},
    {"EscWithAnotherKeyBehindIsDropped", "{Esc}{ahead}Ann{Enter}Bob{Enter}{Enter}", {"Ann", "Bob"}, 0},
    // Keys that type nothing never end up inside a name.
    {"LeadingBackspaceTypesNothing", "{Backspace}Ann{Enter}Bob{Enter}{Enter}", {"Ann", "Bob"}, 0},
    {"ControlKeysTypeNothing", "{Esc}A{Tab}nn{Enter}B{F1}ob{Up}{Enter}{Enter}", {"Ann", "Bob"}, 0},
    // Letters beyond ASCII are kept as their bytes of the PC set; symbols
    // the panel's font cannot draw (the pound sign, a frame corner) are not.
    {"AccentedLetters", "Zo\xC3\xA9{Enter}\xC3\x9Clk\xC3\xBC{Enter}{Enter}", {"Zo\x82", "\x9Alk\x81"}, 0},
    {"SymbolsTypeNothing", "A\xC2\xA3nn\xE2\x95\x94{Enter}Bob{Enter}{Enter}", {"Ann", "Bob"}, 0},
};

class PlayerEntry : public SetupTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PlayerEntry, StoresTheNamesTyped) {
    const EntryCase& c = GetParam();
    const bool fourNames = c.names.size() == 4;
    // A fifth prompt would swallow the credits' key and stall the options.
    ASSERT_EQ(Run(std::string(c.entry) + std::string(AfterNames)), 0);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(CountEvents("Zabro, there must be at least"), c.apologies);
    EXPECT_EQ(CountEvents("\"two players. Try it again please.\""), c.apologies);
    EXPECT_TRUE(HasEvent("graphics"));
    if (fourNames) {
        EXPECT_FALSE(HasEvent(ConsoleEvent(31, 16, 7, "5> ..........")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerEntry, ::testing::ValuesIn(EntryCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Tab gives an empty row to the computer, Backspace takes it back; the
// command line gives it the last rows. A person stays at the table unless
// the command line says otherwise.
struct ComputerSeatCase {
    const char* label;
    int commandLineRows;   // --computer
    std::string_view entry;
    std::vector<std::string> names;
    std::vector<int> computer;   // per row
    std::vector<int> levels = {};   // per row, 0 easy, 1 normal, 2 hard (none: not checked)
};

const ComputerSeatCase ComputerSeatCases[] = {
    {"TabOnAnEmptyRow", 0, "Ann{Enter}{Tab}{Enter}{Enter}", {"Ann", "Zorbel"}, {0, 1}},
    {"TabOnTheFirstRow", 0, "{Tab}{Enter}Bob{Enter}{Enter}", {"Zorbel", "Bob"}, {1, 0}},
    {"BackspaceClearsTheRow", 0, "Ann{Enter}{Tab}{Backspace}Bob{Enter}{Enter}", {"Ann", "Bob"}, {0, 0}},
    {"KeysOnAComputerRowTypeNothing", 0, "{Tab}xy{Enter}Bob{Enter}{Enter}", {"Zorbel", "Bob"}, {1, 0}},
    {"TabInsideANameTypesNothing", 0, "A{Tab}nn{Enter}Bob{Enter}{Enter}", {"Ann", "Bob"}, {0, 0}},
    {"TheLastRowStaysAPersons", 0, "{Tab}{Enter}{Tab}{Enter}{Tab}{Enter}{Tab}Dee{Enter}",
     {"Zorbel", "Minxa", "Tobrik", "Dee"}, {1, 1, 1, 0}},
    {"NoEndWithComputersOnly", 0, "{Tab}{Enter}{Enter}Bob{Enter}{Enter}", {"Zorbel", "Bob"}, {1, 0}},
    {"CommandLineRowsAfterAnEmptyRow", 2, "Ann{Enter}{Enter}", {"Ann", "Zorbel", "Minxa"}, {0, 1, 1}},
    {"CommandLineRowsAreTheLast", 2, "Ann{Enter}Bob{Enter}", {"Ann", "Bob", "Zorbel", "Minxa"}, {0, 0, 1, 1}},
    {"CommandLineEveryRow", 4, "", {"Zorbel", "Minxa", "Tobrik", "Quillo"}, {1, 1, 1, 1}},
    {"ATypedNameIsNotTakenTwice", 1, "Zorbel{Enter}{Enter}", {"Zorbel", "Minxa"}, {0, 1}},
    // Tab again on a computer's row: its level, normal, hard, easy, normal...
    {"TabAgainMakesItHard", 0, "Ann{Enter}{Tab}{Tab}{Enter}{Enter}", {"Ann", "Zorbel"}, {0, 1}, {1, 2}},
    {"TabAgainGoesRoundToEasy", 0, "{Tab}{Tab}{Tab}{Enter}Bob{Enter}{Enter}", {"Zorbel", "Bob"}, {1, 0}, {0, 1}},
    {"EverySeatItsOwnLevel", 0, "Ann{Enter}{Tab}{Tab}{Enter}{Tab}{Tab}{Tab}{Enter}{Tab}{Enter}",
     {"Ann", "Zorbel", "Minxa", "Tobrik"}, {0, 1, 1, 1}, {1, 2, 0, 1}},
    {"BackspaceForgetsTheLevel", 0, "Ann{Enter}{Tab}{Tab}{Backspace}{Tab}{Enter}{Enter}", {"Ann", "Zorbel"}, {0, 1},
     {1, 1}},
};

class ComputerSeats : public SetupTest, public ::testing::WithParamInterface<ComputerSeatCase> {};

int commandLineRows = 0;

TEST_P(ComputerSeats, MarksTheComputersRows) {
    const ComputerSeatCase& c = GetParam();
    commandLineRows = c.commandLineRows;
    game = GameState{};
    session = std::make_unique<Session>(std::string(c.entry) + std::string(AfterNames));
    ASSERT_EQ(session->Run([] {
        game.computerRows = static_cast<int16>(commandLineRows);
        RunSetup();
    }), 0);
    EXPECT_EQ(Names(), c.names);
    std::vector<int> computer;
    for (int p = 1; p <= game.numberOfPlayers; ++p) computer.push_back(game.computerPlayer[static_cast<std::size_t>(p)]);
    EXPECT_EQ(computer, c.computer);
    // The computer's names in a colour of their own; the hint on the box's
    // last inner row, clear of every row of the entry.
    for (std::size_t p = 0; p < c.names.size(); ++p) {
        if (c.computer[p] == 1) {
            EXPECT_TRUE(HasEvent(ConsoleEvent(34, 12 + static_cast<int>(p), 11, c.names[p])));
        }
    }
    EXPECT_TRUE(HasEvent(ConsoleEvent(23, 16, 7, "Tab adds a computer player (normal)")));
    if (c.levels.empty()) return;
    constexpr std::string_view Shown[] = {"easy  ", "normal", "hard  "};
    constexpr std::string_view Hints[] = {"Tab changes its level (easy)", "Tab changes its level (normal)",
                                          "Tab changes its level (hard)"};
    for (std::size_t p = 0; p < c.names.size(); ++p) {
        const int level = c.levels[p];
        EXPECT_EQ(game.computerLevels[p + 1], level) << "row " << p + 1;
        if (c.computer[p] == 0) continue;
        // The level in the row, after its dots, and in the hint while the
        // row is entered.
        EXPECT_TRUE(HasEvent(ConsoleEvent(LevelColumn, 12 + static_cast<int>(p), 11, Shown[level]))) << "row " << p + 1;
        const std::string_view hint = Hints[level];
        EXPECT_TRUE(HasEvent(ConsoleEvent(22 + (38 - static_cast<int>(hint.size())) / 2, 16, 7, hint)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComputerSeats, ::testing::ValuesIn(ComputerSeatCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Tab or Enter refused on an empty row (a person must stay at the table)
// says why on the hint row, in yellow, until the row is taken; the row waits
// with its cursor where it was.
TEST_F(SetupTest, ARefusedRowSaysAPersonMustPlay) {
    const std::string reason = "A person must play too: type a name";
    const std::string hint = "Tab adds a computer player (normal)";
    struct Case {
        const char* keys;
        const std::string& hintRow;   // the text screen's row 16, from column 23
        int cursorRow;                // the row waiting, at column 34
    };
    for (const Case& c : {Case{"{Tab}{Enter}{Tab}{Enter}{Tab}{Enter}{Tab}", reason, 15},   // Tab on the fourth row
                          Case{"{Tab}{Enter}{Tab}{Enter}{Tab}{Enter}{Enter}", reason, 15}, // Enter on it
                          Case{"{Tab}{Enter}{Enter}", reason, 13},                        // Enter on the second row
                          Case{"{Tab}{Enter}{Enter}Bob{Enter}", hint, 14}}) {             // then taken: the hint again
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(Run(c.keys), ScriptRanOut);
        EXPECT_EQ(At(platform::TextScreenLines()[15], 23, c.hintRow.size()), c.hintRow);
        EXPECT_TRUE(HasEvent(ConsoleEvent(23, 16, 14, reason)));
        EXPECT_EQ(platform::surface::DisplayState().cursorRow, c.cursorRow);
        EXPECT_EQ(platform::surface::DisplayState().cursorColumn, 34);
    }
}

TEST_F(SetupTest, ApologyScreenAsksForAKey) {
    ASSERT_EQ(Run("Ann{Enter}{Enter}"), ScriptRanOut);
    EXPECT_TRUE(HasEvent(ConsoleEvent(24, 11, 15, "Zabro, there must be at least")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(24, 12, 15, "two players. Try it again please.")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(24, 14, 7, "                  <Press Any Key>")));
    const auto lines = platform::TextScreenLines();
    EXPECT_EQ(At(lines[10], 24, 29), "Zabro, there must be at least");
    EXPECT_EQ(At(lines[13], 42, 15), "<Press Any Key>");
    EXPECT_EQ(At(lines[12], 31, 1), " ");   // the old prompt lines are gone
}

TEST_F(SetupTest, BackspaceBlanksTheCellOnScreen) {
    ASSERT_EQ(Run("Annx{Backspace}"), ScriptRanOut);
    const auto lines = platform::TextScreenLines();
    EXPECT_EQ(At(lines[11], 31, 13), "1> Ann ......");
    EXPECT_TRUE(HasEvent(ConsoleEvent(37, 12, 15, " ")));
}

// The entry takes no more than the name keeps: a key past it is not echoed
// and a short low beep says why, so the row shows the very name kept.
TEST_F(SetupTest, TheEntryShowsTheNameItKeeps) {
    ASSERT_EQ(Run("Maximilianus Augustus{Backspace}{Backspace}{Backspace}{Enter}"), ScriptRanOut);
    EXPECT_EQ(Player(1).name.str(), "Maximil");
    const auto lines = platform::TextScreenLines();
    EXPECT_EQ(At(lines[11], 31, 14), "1> Maximil    ");
    EXPECT_EQ(CountEvents("tone 200"), 11);   // one for each key past the tenth
    EXPECT_EQ(CountEvents("console 44 12 "), 0);   // nothing past the tenth cell
}

TEST_F(SetupTest, BackspaceOnAnEmptyNameLeavesTheRowLabel) {
    ASSERT_EQ(Run("{Backspace}{Backspace}{Backspace}"), ScriptRanOut);
    const auto lines = platform::TextScreenLines();
    EXPECT_EQ(At(lines[11], 31, 13), "1> ..........");
}

TEST_F(SetupTest, LeftoverDotsAreClearedAfterAName) {
    ASSERT_EQ(Run("Ann{Enter}"), ScriptRanOut);
    const auto lines = platform::TextScreenLines();
    EXPECT_EQ(At(lines[11], 31, 6), "1> Ann");
    EXPECT_EQ(At(lines[11], 37, 23), std::string(23, ' '));
    EXPECT_EQ(At(lines[12], 31, 13), "2> ..........");
}

TEST_F(SetupTest, TitleScreenLayout) {
    ASSERT_EQ(Run(""), ScriptRanOut);   // waiting for the first name
    const auto lines = platform::TextScreenLines();
    ASSERT_EQ(lines.size(), 25u);
    const std::string top = "\xC9" + std::string(20, '\xCD') + "\xBB";
    const std::string bottom = "\xC8" + std::string(20, '\xCD') + "\xBC";
    EXPECT_EQ(At(lines[1], 2, 22), top);
    EXPECT_EQ(At(lines[6], 2, 22), bottom);
    for (int row = 3; row <= 6; ++row) {
        EXPECT_EQ(At(lines[row - 1], 2, 1), "\xBA") << row;
        EXPECT_EQ(At(lines[row - 1], 23, 1), "\xBA") << row;
    }
    EXPECT_EQ(At(lines[7], 21, 40), "\xC9" + std::string(38, '\xCD') + "\xBB");
    EXPECT_EQ(At(lines[16], 21, 40), "\xC8" + std::string(38, '\xCD') + "\xBC");
    EXPECT_EQ(At(lines[17], 58, 21), "\xC9" + std::string(19, '\xCD') + "\xBB");
    EXPECT_EQ(At(lines[20], 58, 21), "\xC8" + std::string(19, '\xCD') + "\xBC");

    EXPECT_TRUE(HasEvent(ConsoleEvent(9, 3, 12, "ZABRO!")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(4, 6, 7, "  Ver 2.0  EGA   ")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(60, 19, 9, "Welcome to a Game")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(60, 20, 9, "    of ZABRO!    ")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(26, 10, 13, "     Who are the players?")));
    EXPECT_TRUE(HasEvent(ConsoleEvent(31, 12, 7, "1> ..........")));
    // Our own lines, kept inside the first box.
    EXPECT_EQ(At(lines[3], 4, 18), "Copyright (c) 2026");
    EXPECT_EQ(At(lines[4], 4, 17), "by the Zabro team");
    EXPECT_TRUE(HasEvent("window 22 9 59 16"));
}

TEST_F(SetupTest, CreditsScreenWaitsForAKey) {
    ASSERT_EQ(Run("Ann{Enter}Bob{Enter}{Enter}"), ScriptRanOut);
    const std::string expected[] = {
        ConsoleEvent(30, 9, 10, "This computer animated version of the ZABRO!"),
        ConsoleEvent(32, 11, 10, "for free distribution."),
        ConsoleEvent(20, 14, 15, "When DRAWING your Card:"),
        ConsoleEvent(25, 16, 7, "F1 - Toggles ALL Sound on/off"),
        ConsoleEvent(25, 17, 7, "F2 - Quits the game"),
        ConsoleEvent(25, 18, 7, "F3 - Toggles GAME is WON music on/off"),
        ConsoleEvent(25, 19, 7, "F4 - Toggles between Fast and Slow Mode"),
        ConsoleEvent(25, 20, 7, "F5 - Playing Instructions"),
        ConsoleEvent(60, 24, 14, "<Press any Key>"),
    };
    for (const std::string& e : expected) EXPECT_TRUE(HasEvent(e)) << e;
    const auto lines = platform::TextScreenLines();
    EXPECT_EQ(At(lines[4], 6, 6), "ZABRO!");
    EXPECT_EQ(At(lines[9], 31, 37), "game was programmed by the Zabro team");
}

TEST_F(SetupTest, KeysTypedAheadOfTheCreditsAreDiscarded) {
    // The second Enter is typed ahead while the third prompt works; the
    // credits screen throws it away and waits for a fresh key.
    ASSERT_EQ(Run("Ann{Enter}Bob{Enter}{Enter}{ahead}q"), ScriptRanOut);
    EXPECT_TRUE(HasEvent("discard 113"));
}

struct OptionsCase {
    const char* label;
    std::string_view answers;
    int slide;
    int slow;
    std::string_view speedLabel;
    int slideAsked;
    int speedAsked;
};
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.label; }

const OptionsCase OptionsCases[] = {
    {"EnterEnter", "{Enter}{Enter}", 1, 0, "F4-FastMode", 1, 1},
    {"LowerYes", "yy", 1, 0, "F4-FastMode", 1, 1},
    {"UpperYes", "YY", 1, 0, "F4-FastMode", 1, 1},
    {"LowerNo", "nn", 0, 1, "F4-SlowMode", 1, 1},
    {"UpperNo", "NN", 0, 1, "F4-SlowMode", 1, 1},
    {"YesThenNo", "Yn", 1, 1, "F4-SlowMode", 1, 1},
    {"OtherKeysAskAgain", "x1N q{Enter}", 0, 0, "F4-FastMode", 3, 3},
};

class Options : public SetupTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(Options, AnswersSetTheOptions) {
    const OptionsCase& c = GetParam();
    ASSERT_EQ(Run("Ann{Enter}Bob{Enter}{Enter} " + std::string(c.answers)), 0);
    EXPECT_EQ(game.slideOnExchangeBump, c.slide);
    EXPECT_EQ(game.slowMode, c.slow);
    EXPECT_EQ(game.speedLabel.view(), c.speedLabel);
    EXPECT_EQ(CountEvents("\"Options for your game: \""), c.slideAsked);
    EXPECT_EQ(CountEvents("\"   Speed Up the game?? CARD is not shown.\""), c.speedAsked);
    // The first answer prompt is hidden by writing it again in black.
    EXPECT_EQ(CountEvents(ConsoleEvent(15, 14, 0, "[Y]es/no")), c.speedAsked);
}

INSTANTIATE_TEST_SUITE_P(Cases, Options, ::testing::ValuesIn(OptionsCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SetupTest, OptionsScreenLayout) {
    ASSERT_EQ(Run("Ann{Enter}Bob{Enter}{Enter} "), ScriptRanOut);
    const std::string expected[] = {
        ConsoleEvent(10, 5, 12, "                        ZABRO!   "),
        ConsoleEvent(10, 10, 10, "Options for your game: "),
        ConsoleEvent(10, 12, 7, "   SLIDE is Active during a Card 11 - Exchange"),
        ConsoleEvent(56, 12, 7, " ,and Zabro Card - Bump."),
        ConsoleEvent(15, 14, 14, "[Y]"),
        ConsoleEvent(18, 14, 3, "es"),
        ConsoleEvent(20, 14, 7, "/"),
        ConsoleEvent(21, 14, 14, "n"),
        ConsoleEvent(22, 14, 3, "o"),
    };
    for (const std::string& e : expected) EXPECT_TRUE(HasEvent(e)) << e;
}

TEST_F(SetupTest, HiddenQuitBeepsTwiceAndEnds) {
    game.soundOn = 0;   // the beeps do not ask the sound switch
    for (std::string_view script : {"{Esc}{ahead}=", "Ann{Enter}{Esc}{ahead}="}) {
        SCOPED_TRACE(script);
        const int status = [&] {
            session.reset();
            session = std::make_unique<Session>(script);
            game.numberOfPlayers = 0;
            return session->Run([] { RunSetup(); });
        }();
        EXPECT_EQ(status, 0);
        std::vector<std::pair<double, int>> beeps;
        for (const auto& event : session->SpeakerEvents()) {
            if (!beeps.empty() || event.second != 0) beeps.push_back(event);
        }
        ASSERT_GE(beeps.size(), 4u);
        EXPECT_EQ(beeps[0].second, 340);
        EXPECT_EQ(beeps[1].second, 0);
        EXPECT_EQ(beeps[2].second, 340);
        EXPECT_EQ(beeps[3].second, 0);
        EXPECT_DOUBLE_EQ(beeps[1].first - beeps[0].first, 150);
        EXPECT_DOUBLE_EQ(beeps[2].first - beeps[1].first, 150);
        EXPECT_DOUBLE_EQ(beeps[3].first - beeps[2].first, 150);
        EXPECT_EQ(CountEvents("tone 340"), 2);
        // Text mode is set again after the beeps, before the program ends.
        const auto events = session->Events();
        const auto lastQuiet = std::find(events.rbegin(), events.rend(), "quiet");
        ASSERT_NE(lastQuiet, events.rend());
        EXPECT_NE(std::find(events.rbegin(), lastQuiet, "textmode"), lastQuiet);
        EXPECT_FALSE(HasEvent("graphics"));
    }
}

TEST_F(SetupTest, GraphicsStartShowsTheBoardTwice) {
    ASSERT_EQ(Run("Ann{Enter}Bob{Enter}{Enter} {Enter}{Enter}"), 0);
    const std::span<const std::uint8_t> stored = StoredBoardPicture();
    const std::span<const std::uint8_t> saved = game.boardPicture.Bytes();
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), stored.begin(), stored.end()));
    const auto events = session->Events();
    const auto graphics = std::find(events.begin(), events.end(), "graphics");
    ASSERT_NE(graphics, events.end());
    const std::string boardPut = "put 0 0 0 369 286 0";
    const auto first = std::find(graphics, events.end(), boardPut);
    ASSERT_NE(first, events.end());
    EXPECT_NE(std::find(graphics, first, "active 0"), first);
    EXPECT_NE(std::find(graphics, first, "visual 0"), first);
    EXPECT_NE(std::find(first + 1, events.end(), boardPut), events.end());

    // The board goes up again 100 ms after the first picture.
    const auto& trace = session->Trace();
    std::vector<double> putTimes;
    for (const std::string& line : trace) {
        if (line.ends_with(" " + boardPut)) putTimes.push_back(std::stod(line));
    }
    ASSERT_EQ(putTimes.size(), 2u);
    EXPECT_GE(putTimes[1] - putTimes[0], 100);
}

}  // namespace
