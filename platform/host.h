// What a backend (the SDL window or the headless runner) provides to the
// platform layer, and what the platform layer offers back to a backend.
// The game's own folders never include this file.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Thrown by Halt (and by Ctrl-Break or a closed window, with code 0); caught
// only by RunProgram.
struct ProgramEnd {
    int code;
};

// Thrown by the headless backend when the game waits for a key and the key
// script has none left; RunProgram returns 3 without running the exit chain.
struct ScriptExhausted {};

// Thrown by RunError: a run-time failure with its number and where it
// happened (file:line); caught only by RunProgram.
struct RunTimeFailure {
    int code;
    std::string place;
};

class Host {
public:
    virtual ~Host() = default;
    virtual double Now() = 0;                     // milliseconds on the game clock
    virtual void SleepUntil(double deadline) = 0; // serves the window meanwhile
    virtual void PollEvents() = 0;                // never blocks; may push keys or end the program
    virtual void WaitForKeyEvent() = 0;           // until Keys() is not empty
    virtual void KeyWasRead() {}                  // the headless runner types {ahead} keys here
    // True while the keys read come from a record (a journal being replayed):
    // they hold every key already, so nobody else may type.
    virtual bool KeysAreRecorded() { return false; }
    // False when nothing listens to the speaker (a headless run without
    // audio): a slide's sweep of hundreds of tones then need not be timed.
    // Asked once, when the host is set: a host's answer must not change.
    virtual bool HearsSpeaker() { return true; }
    virtual void SpeakerOn(int hz, double at) = 0;
    virtual void SpeakerOff(double at) = 0;
    virtual void ScreenChanged() = 0;             // the visible picture may differ now
    virtual void RealTimeOfDay(int& h, int& m, int& s, int& hund);
    // The local time of day at a moment: hours, minutes, seconds, hundredths.
    static void TimeOfDayAt(std::chrono::system_clock::time_point when, int& h, int& m, int& s, int& hund);
    // One line about the program beside the picture, never on it (the
    // window's title): a notice for the person at the keyboard, "" to take it
    // away. The headless runner and the page say such lines elsewhere.
    virtual void ShowNotice(const std::string& line) { (void)line; }
    // After the exit chain: the window keeps the closing screen up until a key
    // or a close; the headless runner writes its outputs.
    virtual void Finish(int status) { (void)status; }
};

// Without a host set, a stand-in with a virtual clock and no keys serves
// (waiting for a key then throws ScriptExhausted).
void SetHost(Host* host);
// Asked on every tone and drawing call: both are inline.
namespace detail {
extern Host* currentHost;
extern bool tracing;
extern bool hostHearsSpeaker;
Host& StandIn();
}  // namespace detail
inline Host& CurrentHost() { return detail::currentHost ? *detail::currentHost : detail::StandIn(); }
// The current host's HearsSpeaker(), as it answered when it was set.
inline bool HostHearsSpeaker() { return detail::hostHearsSpeaker; }

// Forgets the keyboard queue, the clock's deadline, the speaker state and the
// random source's settings and counters: the start of a fresh run.
void ResetRuntime();

// The game clock: the deadline the waits keep to, caught up with the host's
// clock when the game fell behind (a key wait). Speaker changes are stamped
// with it.
double GameTime();

// The random source's settings from the command line. seed: every Randomize
// seeds from it and from the number of Randomize calls so far instead of the
// clock. deck: card indices in draw order, 45 per pass (the last pass may be
// partial); each stacked pass answers the shuffle loop that starts with
// Random(45).
struct RandomSettings {
    std::optional<std::uint32_t> seed;
    std::vector<int> deck;
};
void ConfigureRandom(const RandomSettings& settings);
// Parses a --deck list ("12,3,45"); returns what is wrong, or "" when good.
std::string ParseDeckList(std::string_view text, std::vector<int>& cards);

// One key press: ch, or ch 0 and the scan code of an extended key.
struct KeyEvent {
    char ch = 0;
    std::uint8_t scan = 0;
};
std::deque<KeyEvent>& Keys();

// Ctrl-Break (or a closed window): ends the program at once through the exit
// chain, status 0. A closed window is not the player's choice to end the
// game, so its game may be resumed: WindowClosed tells the two apart.
[[noreturn]] void Break(bool windowClosed = false);
bool WindowClosed();

// One key the game read (a discarded key is never one), or a Ctrl-Break.
// ahead: the key was already waiting, with no look at an empty keyboard since
// the key before it was read, so a replay must type it right after that key.
struct KeyRead {
    KeyEvent key;
    bool ahead = false;
    bool isBreak = false;
};
// Called for every key the game reads and for Ctrl-Break (not for a closed
// window); the journal of a game is written from here. nullptr for none.
void SetKeyReadHook(std::function<void(const KeyRead&)> hook);

// The visible picture as 640 x 350 palette indices: the visual page in
// graphics mode, the text screen in 8 x 14 cells in text mode.
// In text mode the cursor shows as an underline in its cell's colour, in
// the phase of its blink that the backend gives (a screenshot shows it on).
inline constexpr int ScreenWidth = 640, ScreenHeight = 350;
void RenderVisible(std::span<std::uint8_t> indices, bool cursorOn = true);
// The text mode's cursor blink: 16 frames on, 16 off, at 60 frames a
// second. A backend that shows the picture redraws it at each change while
// the cursor is shown (text mode), and need not otherwise.
inline constexpr double CursorBlinkPhaseMs = 16 * 1000.0 / 60;
bool CursorShown();
bool CursorBlinkOn(double ms);          // the phase at that time of the clock
double NextCursorBlink(double ms);      // when the phase next changes
std::uint64_t ScreenVersion();   // changes whenever the visible picture may have changed
bool InGraphicsMode();
// One pixel of a graphics page (0 outside the screen).
std::uint8_t PagePixel(int page, int x, int y);
// The text screen as 25 lines of code page 437 bytes, trailing blanks removed.
std::vector<std::string> TextScreenLines();

// The standard EGA colours as 0xRRGGBB.
inline constexpr std::uint32_t EgaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Event trace (headless): the platform calls this for every traced event with
// the line after the time stamp, e.g. "bar 0 0 0 368 285 0".
void SetTraceSink(std::function<void(double t, const std::string& line)> sink);
void TraceEvent(const std::string& line);
inline bool Tracing() { return detail::tracing; }
std::string TraceString(std::string_view bytes);  // a JSON string literal, bytes 128..255 as U+0080..U+00FF

// Outside input as a message may echo it, harmless on a terminal: control
// codes and bytes that are not UTF-8 written as \xNN (8-bit control codes as
// \u0080..\u009F), and anything past `longest` bytes cut to "...".
std::string ShownText(std::string_view text, std::size_t longest);
// A piece of outside input (a token, a value), cut after 40 bytes.
std::string ShownToken(std::string_view text);
// A file's name as the user gave it, cut only when absurdly long.
std::string ShownPath(std::string_view path);

}  // namespace platform
