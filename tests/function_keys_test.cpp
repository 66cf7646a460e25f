// The draw wait's function keys, the instructions and the quit question.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/exit_screen.h"
#include "frontend/function_keys.h"
#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/game_state.h"

namespace {

using platform::headless::Session;

// The game screen as the game loop leaves it at the draw wait.
void StartGameScreen() {
    // A fresh GameState drops whatever an earlier script of the same test left behind. The three
    // settings and their labels are then set as matching pairs, since the toggles change both
    // together.
    game = GameState{};
    game.soundOn = 1;
    game.musicOn = 1;
    game.slowMode = 1;
    game.soundLabel = "F1-SoundOn";
    game.musicLabel = "F3-MusicOn";
    game.speedLabel = "F4-SlowMode";
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    RegisterBGIfont(BuiltInTriplexFont());
    game.graphDriver = Detect;
    InitGraph(game.graphDriver, game.graphMode, "");
    SetActivePage(0);
    SetVisualPage(0);
}

// Builds the trace line that one OutTextXY call is expected to leave: page, x, y, font, size,
// horizontal justification, a fixed 1, colour and the quoted text. Events are compared as whole
// strings, so one wrong field is a mismatch. For example, page 0, x 65, y 331, font 0, size 1, h 1
// and LightGray give "text 0 65 331 0 1 1 1 7 " followed by the text.
std::string TextEvent(int page, int x, int y, int font, int size, int h, int colour,
                      std::string_view text) {
    return "text " + std::to_string(page) + " " + std::to_string(x) + " " + std::to_string(y) +
           " " + std::to_string(font) + " " + std::to_string(size) + " " + std::to_string(h) +
           " 1 " + std::to_string(colour) + " " + platform::TraceString(text);
}

// Runs the key wait against a scripted session and reads the result back from the session's event
// trace. A test calls Start first, because the helpers below dereference the session.
class FunctionKeysTest : public ::testing::Test {
protected:
    // The old session is destroyed before the next one is built; make_unique alone would construct
    // the new one while the old one still lived. The screen is set up last because its graphics
    // calls belong to the new session.
    void Start(std::string_view script) {
        session.reset();
        session = std::make_unique<Session>(script);
        StartGameScreen();
    }

    std::vector<std::string> Events() const { return session->Events(); }

    // Counts exact matches of the whole event, unlike EventsOfKind, which compares only the
    // beginning.
    int Count(std::string_view event) const {
        const auto events = Events();
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    // Events of the given kinds, in order.
    std::vector<std::string> EventsOfKind(std::initializer_list<std::string_view> kinds) const {
        std::vector<std::string> picked;
        for (const std::string& e : Events()) {
            for (std::string_view kind : kinds) {
                if (e.starts_with(kind)) {
                    picked.push_back(e);
                    // One match is enough: without the break an event fitting two kinds would be
                    // listed twice.
                    break;
                }
            }
        }
        return picked;
    }

    std::unique_ptr<Session> session;
};

// One run of a toggle key. labelsDrawn holds one label per press, so its length must equal the
// number of toggle keys in the script; the test derives the expected setting from it.
struct ToggleCase {
    const char* label;
    std::string_view script;
    // A pointer to member lets the same test body set and check whichever setting the case names.
    byte GameState::*setting;
    byte startValue;
    std::vector<std::string_view> labelsDrawn;
    std::string_view labelBar;
    int labelX;
};
// A failing case names itself by its label, not by its bytes.
void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.label; }

// Each script ends in "x", an ordinary key that ends the wait after the toggles.
const ToggleCase ToggleCases[] = {
    {"F1Twice", "{F1}{F1}x", &GameState::soundOn, 1, {"F1-SoundOff", "F1-SoundOn"},
     "bar 0 1 325 110 335 1", 65},
    {"F3Twice", "{F3}{F3}x", &GameState::musicOn, 1, {"F3-MusicOff", "F3-MusicOn"},
     "bar 0 200 325 320 335 1", 265},
    {"F4FromSlow", "{F4}x", &GameState::slowMode, 1, {"F4-FastMode"}, "bar 0 350 325 450 335 1", 385},
    {"F4FromFast", "{F4}x", &GameState::slowMode, 0, {"F4-SlowMode"}, "bar 0 350 325 450 335 1", 385},
    {"F4Thrice", "{F4}{F4}{F4}x", &GameState::slowMode, 1,
     {"F4-FastMode", "F4-SlowMode", "F4-FastMode"}, "bar 0 350 325 450 335 1", 385},
};

class Toggles : public FunctionKeysTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggles, FlipTheSettingAndRelabelInPlace) {
    const ToggleCase& c = GetParam();
    Start(c.script);
    // This must follow Start, which resets the settings to 1. The speed label is adjusted along
    // with it because F4 is the only key also tested from 0.
    game.*c.setting = c.startValue;
    if (c.setting == &GameState::slowMode) game.speedLabel = c.startValue ? "F4-SlowMode" : "F4-FastMode";

    PollFunctionKeys();

    const int presses = static_cast<int>(c.labelsDrawn.size());
    // An odd number of presses flips the 0 or 1, an even number restores it. F4Thrice starts at 1
    // and draws three labels, so 1 - 1 = 0 is expected, with "F4-FastMode" as the last label.
    EXPECT_EQ(game.*c.setting, presses % 2 ? 1 - c.startValue : c.startValue);
    const PString<12>& label = c.setting == &GameState::soundOn   ? game.soundLabel
                               : c.setting == &GameState::musicOn ? game.musicLabel
                                                                  : game.speedLabel;
    EXPECT_EQ(label.view(), c.labelsDrawn.back());
    EXPECT_EQ(game.functionKeyBusy, 0);

    // Each press must clear the label's bar and then draw the new text, in that order. Comparing
    // the full list also rejects extra bars or texts.
    std::vector<std::string> expected;
    for (std::string_view text : c.labelsDrawn) {
        expected.emplace_back(c.labelBar);
        expected.push_back(TextEvent(0, c.labelX, 331, 0, 1, 1, LightGray, text));
    }
    EXPECT_EQ(EventsOfKind({"bar", "text"}), expected);
    // Nothing else was drawn and the wait ended on the "x".
    EXPECT_EQ(Events().back(), "key 120");
    EXPECT_EQ(Count("visual 1"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Toggles, ::testing::ValuesIn(ToggleCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FunctionKeysTest, ToggleLeavesTheTriplexFontSet) {
    Start("{F1}x");
    PollFunctionKeys();
    // The probe's trace line exposes the text style left behind: the labels are drawn in font 0 at
    // size 1, yet the next text must come out centred in font 1 at size 2.
    OutTextXY(10, 10, "probe");
    EXPECT_EQ(Events().back(), TextEvent(0, 10, 10, 1, 2, 1, LightGray, "probe"));
}

TEST_F(FunctionKeysTest, OtherKeysDrawTheCard) {
    for (std::string_view script : {"x", "{Enter}", " ", "{F6}", "{F10}", "{Up}", "{Right}"}) {
        SCOPED_TRACE(script);
        // The extra "z" must stay unread. If the wait took a second key, the trace would grow by
        // more than the one event allowed below.
        Start(std::string(script) + "z");
        const std::size_t before = Events().size();
        PollFunctionKeys();
        const auto events = Events();
        ASSERT_EQ(events.size(), before + 1);   // the key read, nothing drawn
        EXPECT_TRUE(events.back().starts_with("key "));
    }
}

TEST_F(FunctionKeysTest, InstructionsPageThroughAndReturnToTheSameWait) {
    // F5 opens the instructions, "a" to "d" each leave one page, and "x" stays in the script for
    // the second wait at the end of the test.
    Start("{F5}abcdx");
    PollFunctionKeys();
    EXPECT_EQ(game.instructionsShown, 1);
    EXPECT_EQ(game.lastKey, 'd');

    // The first page writes its hint centred in font 1, the later pages left-aligned in font 0, so
    // the two trace lines differ.
    const std::string hintFirst = TextEvent(1, 450, 330, 1, 1, 1, LightGray, "<Press Any Key>");
    const std::string hintLater = TextEvent(1, 450, 330, 0, 1, 0, LightGray, "<Press Any Key>");
    // F5 arrives as the two-part key 0 63. Page 1 is cleared before it becomes visible, so no old
    // picture flashes up, and cleared again after each key, which is why the list ends on a bar.
    const std::vector<std::string> pacing = {
        "key 0 63", "active 1", "bar 1 0 0 640 350 0", "visual 1",
        hintFirst, "key 97", "bar 1 0 0 640 350 0",
        hintLater, "key 98", "bar 1 0 0 640 350 0",
        hintLater, "key 99", "bar 1 0 0 640 350 0",
        hintLater, "key 100", "bar 1 0 0 640 350 0",
    };
    std::vector<std::string> seen;
    const auto events = Events();
    for (auto e = std::find(events.begin(), events.end(), "key 0 63"); e != events.end(); ++e) {
        if (e->starts_with("key") || e->starts_with("active") || e->starts_with("visual") ||
            e->starts_with("bar") || e->find("<Press Any Key>") != std::string::npos) {
            seen.push_back(*e);
        }
    }
    EXPECT_EQ(seen, pacing);

    const std::string lines[] = {
        TextEvent(1, 320, 80, 1, 1, 1, Yellow, "ALL rules of the game have been built into"),
        TextEvent(1, 320, 110, 1, 1, 1, Yellow, "this computer adaptation. "),
        TextEvent(1, 320, 180, 1, 1, 1, White, "will automatically Select or Move the Token."),
        TextEvent(1, 320, 30, 0, 1, 1, LightGreen, "General Instructions for playing ZABRO!"),
        TextEvent(1, 20, 70, 0, 1, 0, Yellow, "Object of the Game:"),
        TextEvent(1, 50, 140, 0, 1, 0, White,
                  "You are looking for a \"1\", \"2\", or \"ZABRO\" to begin play.  If one of"),
        TextEvent(1, 50, 295, 0, 1, 0, White, "player - \"ZABRO\" and \"11\". "),
        TextEvent(1, 20, 220, 0, 1, 0, Yellow, "Split \"7\":"),
        TextEvent(1, 50, 145, 0, 1, 0, White, "Tokens in the Safety Zone are NOT affected by a card \"11\""),
        TextEvent(1, 50, 315, 0, 1, 0, White, "advantage."),
    };
    for (const std::string& line : lines) EXPECT_EQ(Count(line), 1) << line;
    // Page by page: 4 lines, then 14, 14 and 17.
    const auto texts = EventsOfKind({"text"});
    // Returns how many texts precede the nth occurrence of a hint, or -1 if there are fewer
    // occurrences. Earlier hints count as texts too, hence the + 1 terms: the second later hint is
    // expected after 4 + 1 + 14 + 1 + 14 = 34 texts.
    const auto countUntil = [&](const std::string& hint, int nth) {
        int n = 0, texts_before = 0;
        for (const std::string& t : texts) {
            if (t == hint && ++n == nth) return texts_before;
            ++texts_before;
        }
        return -1;
    };
    EXPECT_EQ(countUntil(hintFirst, 1), 4);
    EXPECT_EQ(countUntil(hintLater, 1), 4 + 1 + 14);
    EXPECT_EQ(countUntil(hintLater, 2), 4 + 1 + 14 + 1 + 14);
    EXPECT_EQ(countUntil(hintLater, 3), 4 + 1 + 14 + 1 + 14 + 1 + 17);

    // Page 1 is left black, with centred Triplex 2 set for the game.
    for (int y : {0, 30, 90, 175, 330, 349}) {
        for (int x : {0, 20, 50, 320, 450, 639}) EXPECT_EQ(session->PixelOnPage(1, x, y), 0) << x << "," << y;
    }
    // The probe lands on page 1, which shows that the instructions return with that page still
    // active; switching back is left to the caller.
    OutTextXY(5, 5, "probe");
    EXPECT_EQ(Events().back(), TextEvent(1, 5, 5, 1, 2, 1, LightGray, "probe"));

    // The game loop shows page 0 again and waits anew: the next key draws.
    SetActivePage(0);
    SetVisualPage(0);
    // The flag is cleared by hand here, in the game loop's place, so the final check shows that an
    // ordinary key does not set it again.
    game.instructionsShown = 0;
    PollFunctionKeys();
    EXPECT_EQ(Events().back(), "key 120");
    EXPECT_EQ(game.instructionsShown, 0);
}

struct QuitKeyCase {
    const char* label;
    std::string_view key;
};
void PrintTo(const QuitKeyCase& c, std::ostream* out) { *out << c.label; }

const QuitKeyCase QuitKeyCases[] = {
    {"Esc", "{Esc}"},
    {"F2", "{F2}"},
    {"CtrlC", "{Ctrl-C}"},
};

class QuitKeys : public FunctionKeysTest, public ::testing::WithParamInterface<QuitKeyCase> {};

TEST_P(QuitKeys, AskAndComeBackOnNo) {
    const QuitKeyCase& c = GetParam();
    // "q" is no answer and repeats the question, "n" declines it, and "x" then ends the resumed
    // wait.
    Start(std::string(c.key) + "qnx");
    PollFunctionKeys();

    const std::string question = TextEvent(1, 320, 150, 1, 2, 1, Yellow, "DO YOU WANT TO QUIT?");
    const std::string answers = TextEvent(1, 320, 180, 1, 2, 1, Yellow, "Yes / No");
    EXPECT_EQ(Count(question), 2);   // "q" asks again
    EXPECT_EQ(Count(answers), 2);
    // The window is filled only once, so the repeated question redraws just its two lines of text.
    EXPECT_EQ(Count("bar 1 50 50 590 300 1"), 1);
    EXPECT_EQ(game.functionKeyBusy, 0);
    // "x" was read after "n", yet lastKey still holds the answer: the key that ends the wait is
    // not stored there.
    EXPECT_EQ(game.lastKey, 'n');

    // After "n": page 0 active and shown again, then the wait goes on to "x".
    const auto events = Events();
    // Searching backwards and taking base() gives the position just past the last answers line. If
    // that line were absent, base() would be the start of the trace and the comparison below would
    // fail.
    const auto lastQuestion = std::find(events.rbegin(), events.rend(), answers).base();
    const std::vector<std::string> after(lastQuestion, events.end());
    EXPECT_EQ(after, (std::vector<std::string>{"key 110", "active 0", "visual 0", "key 120"}));
}

TEST_P(QuitKeys, YesEndsTheProgramThroughTheClosingScreen) {
    const QuitKeyCase& c = GetParam();
    for (std::string_view yes : {"Y", "y"}) {
        SCOPED_TRACE(yes);
        Start(std::string(c.key) + std::string(yes));
        const int status = session->Run([] {
            // The previous exit procedure has to be saved before SetExitProc replaces it. The
            // whole sequence goes through Run, which hands back the exit status checked below.
            game.savedExitProc = GetExitProc();
            SetExitProc(ExitScreen);
            PollFunctionKeys();
        });
        EXPECT_EQ(status, 0);
        const auto events = Events();
        const auto yesKey = std::find(events.begin(), events.end(), "key " + std::to_string(int(yes[0])));
        ASSERT_NE(yesKey, events.end());
        // The switch to text mode must be the very next event after the answer, while closegraph
        // may come anywhere later.
        EXPECT_EQ(*(yesKey + 1), "textmode");
        EXPECT_NE(std::find(yesKey, events.end(), "closegraph"), events.end());
        bool thanked = false;
        for (const std::string& line : platform::TextScreenLines()) {
            thanked |= line.find("Thank You for playing ZABRO!") != std::string::npos;
        }
        EXPECT_TRUE(thanked);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitKeys, ::testing::ValuesIn(QuitKeyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FunctionKeysTest, F2MarksTheKeyBusyWhileAsking) {
    // The question is still up when the script runs out: F2 has marked it.
    Start("{F2}");
    // With no answer left in the script, the exception cuts the wait off in mid-question, which
    // makes the flag's value at that moment visible.
    EXPECT_THROW(PollFunctionKeys(), platform::ScriptExhausted);
    EXPECT_EQ(game.functionKeyBusy, 1);
    Start("{Esc}");
    EXPECT_THROW(PollFunctionKeys(), platform::ScriptExhausted);
    // Esc asks without setting the flag. The 1 from the F2 run cannot linger, because Start has
    // reset the game state.
    EXPECT_EQ(game.functionKeyBusy, 0);
}

}  // namespace
