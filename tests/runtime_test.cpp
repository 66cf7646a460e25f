// The run-time platform: keyboard, clock, speaker, random source with the
// stacked deck, and the program's end with its exit-handler chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "hosts/headless/session.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/random.h"
#include "platform/speaker.h"

using platform::headless::Session;
using platform::headless::SessionOptions;

namespace {

std::vector<std::string> KeyEvents(const Session& session) {
    std::vector<std::string> keys;
    for (const auto& event : session.Events())
        if (event.starts_with("key ") || event.starts_with("discard ")) keys.push_back(event);
    return keys;
}

}  // namespace

// --- Keyboard ---------------------------------------------------------------

TEST(Keyboard, ExtendedKeyReadsAsZeroThenScanCodeAndTracesOnce) {
    Session session("{F1}a{Down}");
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());   // the scan code is still waiting
    EXPECT_EQ(ReadKey(), ScanF1);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 80);
    EXPECT_EQ(KeyEvents(session),
              (std::vector<std::string>{"key 0 59", "key 97", "key 0 80"}));
}

TEST(Keyboard, ScriptKeyIsPressedOnlyWhenTheGameWaits) {
    Session session("ab");
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_FALSE(KeyPressed());
    WaitForKey();
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'b');
}

TEST(Keyboard, AheadKeyWaitsAfterThePreviousReadAndDiscardsRemoveIt) {
    // The hidden quit: an Esc with "=" already waiting behind it.
    {
        Session session("{Esc}{ahead}=");
        EXPECT_EQ(ReadKey(), KeyEsc);
        EXPECT_TRUE(KeyPressed());
        EXPECT_EQ(ReadKey(), '=');
    }
    // A chain typed ahead is discarded whole, as reading it away would.
    {
        Session session("x{ahead}1{ahead}{F2}y");
        EXPECT_EQ(ReadKey(), 'x');
        DiscardKeys();
        EXPECT_FALSE(KeyPressed());
        EXPECT_EQ(ReadKey(), 'y');
        EXPECT_EQ(KeyEvents(session), (std::vector<std::string>{"key 120", "discard 49",
                                                                "discard 0 60", "key 121"}));
    }
    // A key typed ahead at the very start is waiting before anything is read.
    {
        Session session("{ahead}q");
        EXPECT_TRUE(KeyPressed());
    }
}

TEST(Keyboard, DiscardTakesTheRestOfAHalfReadExtendedKey) {
    Session session("{F3}z");
    EXPECT_EQ(ReadKey(), 0);
    DiscardKeys();
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'z');
}

TEST(Keyboard, PollingLoopGetsTheNextKey) {
    Session session("k");
    while (!KeyPressed()) {}
    EXPECT_EQ(ReadKey(), 'k');
}

TEST(Keyboard, ScriptRunningOutStopsTheRun) {
    Session session("a");
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_THROW(ReadKey(), platform::ScriptExhausted);
    EXPECT_EQ(session.Events().back(), "stop");
}

TEST(Keyboard, BreakEndsTheProgramWithStatusZero) {
    Session session("a{Break}b");
    EXPECT_EQ(ReadKey(), 'a');
    try {
        ReadKey();
        FAIL() << "Break did not end the program";
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
}

TEST(Keyboard, ReadLineKeepsEditsAndLimit) {
    struct Case {
        const char* script;
        int maxLength;
        const char* line;
    };
    const Case cases[] = {
        {"Ann{Enter}", 10, "Ann"},
        {"{Enter}", 10, ""},
        {"Bartholomew{Enter}", 10, "Bartholome"},   // typed past the limit: ignored
        {"Bob{Backspace}{Backspace}ea{Enter}", 10, "Bea"},
        {"{Backspace}x{Enter}", 10, "x"},
        {"abc{Backspace}d{Enter}", 3, "abd"},
        {"abcd{Backspace}e{Enter}", 3, "abe"},
        {"a{F1}{Left}b{Esc}{Enter}", 10, "ab"},
    };
    for (const Case& c : cases) {
        Session session(c.script);
        EXPECT_EQ(ReadLine(c.maxLength), c.line) << c.script;
    }
}

TEST(Keyboard, ReadLineEchoesAtTheCursorAndBlanksWhatIsTakenBack) {
    struct Case {
        const char* script;
        const char* row;   // screen row 2 afterwards, trailing blanks dropped
        int cursorX;
    };
    const Case cases[] = {
        {"Ann{Enter}", "    Ann", 8},
        {"Bob{Backspace}{Backspace}{Enter}", "    B", 6},
        {"Bob{Backspace}{Backspace}ea{Enter}", "    Bea", 8},
        {"abcdef{Enter}", "    abcd", 9},   // limit 4: the rest is neither kept nor shown
    };
    for (const Case& c : cases) {
        Session session(c.script);
        TextMode(CO80);
        GotoXY(5, 2);
        ReadLine(4);
        EXPECT_EQ(platform::TextScreenLines().at(1), c.row) << c.script;
        EXPECT_EQ(WhereX(), c.cursorX) << c.script;
        EXPECT_EQ(WhereY(), 2) << c.script;   // Enter is not echoed as a line end
    }
}

// --- Clock and speaker --------------------------------------------------------

namespace {

// A host whose sleeps overshoot, like a real window's, and whose clock can
// be pushed on (a player thinking over a key).
class LateHost final : public platform::Host {
public:
    double Now() override { return now; }
    void SleepUntil(double deadline) override { now = std::max(now, deadline + overshoot); }
    void PollEvents() override {}
    void WaitForKeyEvent() override {}
    void SpeakerOn(int hz, double at) override { speaker.emplace_back(at, hz); }
    void SpeakerOff(double at) override { speaker.emplace_back(at, 0); }
    void ScreenChanged() override {}

    double now = 1000;
    double overshoot = 3;
    std::vector<std::pair<double, int>> speaker;
};

struct HostScope {
    explicit HostScope(platform::Host* host) {
        platform::ResetRuntime();
        platform::SetHost(host);
    }
    ~HostScope() {
        platform::SetHost(nullptr);
        platform::ResetRuntime();
    }
};

}  // namespace

// Outside input a message quotes (a journal's bytes, a file name) reaches a
// terminal harmless: control codes and bytes that are not UTF-8 escaped,
// characters kept whole, and a long text cut between characters.
TEST(Messages, OutsideInputIsShownEscapedAndCutShort) {
    const std::string thirtyNine(39, 'a');
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Ann, \xC3\xA9t\xC3\xA9 \xE2\x94\x80", "Ann, \xC3\xA9t\xC3\xA9 \xE2\x94\x80"},   // UTF-8 stays
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},                          // a terminal's title
        {"a\nb\rc\td\x7F", "a\\x0Ab\\x0Dc\\x09d\\x7F"},
        {"\xC2\x9B" "2J", "\\u009B2J"},                                         // the 8-bit CSI
        {"\x9B" "2J\xFF", "\\x9B2J\\xFF"},                                     // bytes, not UTF-8
        {"\xE2\x94", "\\xE2\\x94"},                                             // a character cut off
        {"\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},                 // overlong, a surrogate
        {std::string(41, 'a'), std::string(40, 'a').append("...")},
        {thirtyNine + "\xC3\xA9" + "b", thirtyNine + "\xC3\xA9..."},            // cut after the whole é
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ShownToken(c.text), c.shown) << c.text;
    EXPECT_EQ(platform::ShownPath(std::string(300, 'p')), std::string(300, 'p'));
}

TEST(Clock, ManyShortWaitsAddUpExactly) {
    Session session("");
    for (int i = 0; i < 500; ++i) Delay(7);
    EXPECT_EQ(session.Now(), 3500);
}

TEST(Clock, WaitsKeepToDeadlinesDespiteLateWakeUps) {
    LateHost host;
    HostScope scope(&host);
    for (int i = 0; i < 100; ++i) Delay(10);
    EXPECT_EQ(platform::GameTime(), 2000);   // 1000 at the first wait, plus 100 x 10
    EXPECT_EQ(host.now, 2003);
    // A tone of 20 ms between two waits lasts exactly 20 ms.
    Sound(440);
    Delay(20);
    NoSound();
    ASSERT_EQ(host.speaker.size(), 2u);
    EXPECT_EQ(host.speaker[1].first - host.speaker[0].first, 20);
    // After a long pause (a key wait) the next wait starts from the present.
    host.now += 5000;
    Delay(10);
    EXPECT_EQ(platform::GameTime(), host.now - host.overshoot);
    EXPECT_EQ(platform::GameTime(), 7033);
}

TEST(Speaker, TracesTonesStartedAndSoundingTonesStopped) {
    Session session("");
    NoSound();              // nothing sounding: nothing to stop
    Sound(400);
    Delay(40);
    Sound(500);             // a new pitch without a pause
    Delay(10);
    Sound(18);              // too low to sound: silence
    NoSound();
    Delay(5);
    EXPECT_EQ(session.Events(), (std::vector<std::string>{"tone 400", "tone 500", "quiet"}));
    EXPECT_EQ(session.Trace(), (std::vector<std::string>{"0 tone 400", "40 tone 500", "50 quiet"}));
    EXPECT_EQ(session.SpeakerEvents(),
              (std::vector<std::pair<double, int>>{{0, 400}, {40, 500}, {50, 0}}));
}

// --- Random numbers and the stacked deck ---------------------------------------

namespace {

// The game's shuffle, step by step as the deck does it.
std::array<int, 46> Shuffle() {
    Randomize();
    std::array<int, 46> order{};
    for (int i = 1; i <= 45; ++i) order[i] = i;
    for (int i = 45; i >= 2; --i) {
        int j = Random(i) + 1;
        std::swap(order[i], order[j]);
    }
    return order;
}

std::vector<int> Pass(const std::array<int, 46>& order) { return {order.begin() + 1, order.end()}; }

bool IsPermutation(std::vector<int> pass) {
    std::sort(pass.begin(), pass.end());
    std::vector<int> all(45);
    std::iota(all.begin(), all.end(), 1);
    return pass == all;
}

std::string Join(const std::vector<int>& cards) {
    std::string text;
    for (int card : cards) {
        if (!text.empty()) text += ',';
        text += std::to_string(card);
    }
    return text;
}

}  // namespace

TEST(RandomSource, StackedDeckDrawsExactlyTheListedPasses) {
    std::vector<int> first(45);
    std::iota(first.rbegin(), first.rend(), 1);             // 45, 44, ..., 1
    std::swap(first[0], first[30]);
    std::vector<int> second = {42, 7, 1, 45, 13};            // a partial pass
    std::vector<int> list = first;
    list.insert(list.end(), second.begin(), second.end());

    Session session(SessionOptions{"", 99, Join(list)});
    Randomize();   // start-up seeds once more before the first shuffle
    std::vector<int> pass1 = Pass(Shuffle());
    std::vector<int> pass2 = Pass(Shuffle());
    std::vector<int> pass3 = Pass(Shuffle());

    EXPECT_EQ(pass1, first);
    ASSERT_TRUE(IsPermutation(pass2));
    EXPECT_EQ(std::vector<int>(pass2.begin(), pass2.begin() + 5), second);
    EXPECT_TRUE(IsPermutation(pass3));
    EXPECT_NE(pass3, pass1);
}

TEST(RandomSource, SeedReplaysEveryShuffleAndPassesDiffer) {
    auto play = [](std::optional<std::uint32_t> seed, const std::string& deck) {
        Session session(SessionOptions{"", seed, deck});
        std::vector<std::vector<int>> passes;
        for (int k = 0; k < 3; ++k) passes.push_back(Pass(Shuffle()));
        return passes;
    };
    auto a = play(12345, ""), b = play(12345, ""), c = play(12346, "");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a[0], a[1]);
    for (const auto& pass : a) EXPECT_TRUE(IsPermutation(pass));
    // The shuffled rest of a partial pass replays too.
    EXPECT_EQ(play(7, "5,6"), play(7, "5,6"));
    // Without a seed the shuffle is still a fair permutation.
    for (const auto& pass : play(std::nullopt, "")) EXPECT_TRUE(IsPermutation(pass));
}

TEST(RandomSource, RandomStaysInRangeAndReachesEveryValue) {
    Session session(SessionOptions{"", 1, ""});
    Randomize();
    std::array<int, 6> seen{};
    for (int k = 0; k < 600; ++k) {
        int value = Random(6);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 6);
        ++seen[value];
    }
    for (int count : seen) EXPECT_GT(count, 50);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-3), 0);
}

TEST(RandomSource, DeckListIsChecked) {
    std::string fullPass = Join([] {
        std::vector<int> v(45);
        std::iota(v.begin(), v.end(), 1);
        return v;
    }());
    struct Case {
        std::string list;
        std::string error;
    };
    const Case cases[] = {
        {"1", ""},
        {"45,1, 2", ""},
        {fullPass + ",1,2", ""},                         // the second pass starts afresh
        {fullPass + ",3,3", "card index 3 repeats within pass 2"},
        {"1,2,1", "card index 1 repeats within pass 1"},
        {"0", "card index 0 is outside 1..45"},
        {"46", "card index 46 is outside 1..45"},
        {"99999999999999999999", "card index 99999999999999999999 is outside 1..45"},
        {"1,,2", "empty entry in the card list"},
        {"", "empty entry in the card list"},
        {"3,", "empty entry in the card list"},
        {"x", "'x' is not a card index"},
        {"-1", "'-1' is not a card index"},
    };
    for (const Case& c : cases) {
        std::vector<int> cards;
        EXPECT_EQ(platform::ParseDeckList(c.list, cards), c.error) << c.list;
    }
}

// --- Program end ---------------------------------------------------------------

namespace {

std::vector<std::string> calls;
ExitProcedure firstSaved = nullptr;
ExitProcedure secondSaved = nullptr;
int seenErrorCode = -1;
std::string seenErrorPlace;
int errorLine = 0;

void FirstHandler() {
    calls.push_back("first");
    SetExitProc(firstSaved);
}
void SecondHandler() {
    calls.push_back("second");
    seenErrorCode = RunTimeErrorCode();
    seenErrorPlace = RunTimeErrorPlace();
    SetExitProc(secondSaved);
}
void InstallBoth() {
    calls.clear();
    firstSaved = GetExitProc();
    SetExitProc(FirstHandler);
    secondSaved = GetExitProc();
    SetExitProc(SecondHandler);
}

}  // namespace

TEST(ProgramEnd, ExitHandlersRunNewestFirstWithTheEndsStatus) {
    struct Case {
        const char* name;
        void (*main)();
        int status;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"return", [] { InstallBoth(); }, 0, {"second", "first"}},
        {"halt", [] { InstallBoth(); Halt(5); }, 5, {"second", "first"}},
        {"break", [] { InstallBoth(); platform::Break(); }, 0, {"second", "first"}},
        {"halt in a handler",
         [] {
             calls.clear();
             firstSaved = GetExitProc();
             SetExitProc([] {
                 calls.push_back("halting");
                 SetExitProc(firstSaved);
                 Halt(0);
             });
             secondSaved = GetExitProc();
             SetExitProc(SecondHandler);
             Halt(9);
         },
         0, {"second", "halting"}},
        {"script ran out", [] { InstallBoth(); ReadKey(); }, 3, {}},
    };
    for (const Case& c : cases) {
        Session session("");
        EXPECT_EQ(session.Run(c.main), c.status) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(session.Events().back(),
                  c.status == 3 ? "stop" : "exit " + std::to_string(c.status)) << c.name;
        // A run whose script ran out stops where it is, handlers still hooked.
        EXPECT_EQ(GetExitProc() == nullptr, c.status != 3) << c.name;
    }
}

TEST(ProgramEnd, RunTimeErrorIsPendingDuringTheChainAndReportedLast) {
    Session session("");
    int status = session.Run([] {
        TextMode(CO80);
        GotoXY(1, 3);
        InstallBoth();
        errorLine = __LINE__ + 1;
        RunError(201);
    });
    std::string place = "tests/runtime_test.cpp:" + std::to_string(errorLine);
    EXPECT_EQ(status, 201);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(seenErrorCode, 201);
    EXPECT_EQ(seenErrorPlace, place);
    // The report stands at the cursor, after every handler, and the line ends.
    std::vector<std::string> events = session.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "console 1 3 7 0 \"Runtime error 201 at " + place + ".\"");
    EXPECT_EQ(events.back(), "exit 201");
    EXPECT_EQ(platform::TextScreenLines().at(2), "Runtime error 201 at " + place + ".");
    EXPECT_EQ(WhereY(), 4);
}

TEST(ProgramEnd, ForeignExceptionIsARunTimeFailure) {
    Session session("");
    int status = session.Run([] {
        InstallBoth();
        throw std::out_of_range("token 5 of player 2");
    });
    EXPECT_EQ(status, 217);
    EXPECT_EQ(seenErrorCode, 217);
    EXPECT_EQ(seenErrorPlace, "token 5 of player 2");
}

TEST(ProgramEnd, HaltClearsAPendingErrorInTheChain) {
    Session session("");
    int status = session.Run([] {
        calls.clear();
        SetExitProc([] { Halt(0); });
        RunError(204);
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(RunTimeErrorPending());
}
