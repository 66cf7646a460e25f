// A headless session for tests: installs a headless host with a key script
// (the same notation as --keys-text), keeps the trace in memory and lets the
// test call game routines directly. When the routine waits for a key and the
// script has run out, platform::ScriptExhausted is thrown.
//
// A session starts a fresh run: the key queue, clock, speaker, random source
// and exit handler are reset (the game record and the screen are not). A bad
// key script or deck list throws std::invalid_argument. One session at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::headless {

struct SessionOptions {
    std::string keyScript;                 // e.g. "1{Enter}{ahead}x"
    std::optional<std::uint32_t> seed;     // as --seed
    std::string deck;                      // as --deck, "" for none
};

class Session {
public:
    explicit Session(std::string_view keyScript);
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Trace lines as written to --trace ("<t> <kind> <fields>"), so far.
    const std::vector<std::string>& Trace() const;
    // Trace lines without their time stamps ("bar 0 372 0 638 308 0").
    std::vector<std::string> Events() const;
    double Now() const;                           // virtual milliseconds since the start
    std::vector<std::uint8_t> VisibleScreen() const;   // 640 x 350 palette indices
    std::uint8_t PixelOnPage(int page, int x, int y) const;
    // Speaker timeline: (time, hz) with hz 0 for silence.
    const std::vector<std::pair<double, int>>& SpeakerEvents() const;

    // Runs a main routine as the program does (RunProgram, then the end of the
    // run), so the trace ends with "exit N" or "stop"; returns the status.
    int Run(void (*gameMain)());
    // The speaker timeline rendered as the --audio file would hold it.
    std::vector<std::int16_t> Audio() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::headless
