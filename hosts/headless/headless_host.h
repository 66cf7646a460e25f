// The headless backend: a virtual clock, scripted keys, the speaker as a
// timeline, and the run's outputs (trace, screenshot, audio, state).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/key_feed.h"
#include "hosts/headless/key_script.h"
#include "hosts/headless/output_file.h"
#include "platform/host.h"

namespace platform::headless {

// Exit statuses of a headless run beyond the game's own: an output that
// could not be written completely, and a stop asked for by a signal (128 +
// its number, as a shell reports it).
inline constexpr int IncompleteOutput = 4;
inline constexpr int SignalStatusBase = 128;

struct HeadlessOptions {
    std::vector<ScriptKey> script;
    // Or a script checked whole (CheckKeyScript), its keys taken from the
    // text as the game reads them.
    ScriptText checkedScript;
    // Outputs, null for none. The trace is written as the run goes; the
    // others by Finish.
    std::unique_ptr<OutputFile> trace, screenshot, audio, state;
    // The speaker is kept as a timeline only when something reads it (the
    // audio, a test session): a game makes tens of thousands of changes.
    bool recordSpeaker = false;
    // The game state as JSON, supplied by the program (the platform does not
    // know the game's record).
    std::function<std::string()> stateJson;
    // Every trace line as written, for tests.
    std::function<void(const std::string& line)> traceLine;
};

// From now on SIGTERM, SIGINT and SIGHUP stop a headless run where it is: the
// outputs are written with what the run has, and the status is the signal's
// (also when it comes while they are written: the trace, written last, says
// so).
void StopRunsOnSignals();

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(HeadlessOptions options);
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    double Now() override { return now_; }
    void SleepUntil(double deadline) override;
    void PollEvents() override;
    void WaitForKeyEvent() override;
    void KeyWasRead() override;
    bool HearsSpeaker() override { return options_.recordSpeaker; }
    void SpeakerOn(int hz, double at) override;
    void SpeakerOff(double at) override;
    void ScreenChanged() override {}
    void RealTimeOfDay(int& h, int& m, int& s, int& hund) override;
    // Writes the outputs, the small ones first, then the audio, then the
    // trace, which ends with "exit N" or "stop" as the run did, or with the
    // signal that stopped it meanwhile; an output that cannot be written is
    // reported on standard error.
    void Finish(int status) override;
    // The status the program ends with, given the one the game ended with.
    int ExitStatus(int gameStatus) const;

    bool Stopped() const { return stopped_; }
    const std::vector<std::pair<double, int>>& SpeakerEvents() const { return speaker_; }

private:
    void PressNextKey();
    void CheckForSignal();
    void RecordSpeaker(double at, int hz);
    void WriteTraceLine(double t, const std::string& line, bool toReader = true);
    void EndTrace(const std::string& line);
    void Complete(std::unique_ptr<OutputFile>& file, const std::string& reason = {});
    void WriteAudio(int signalsBefore);

    HeadlessOptions options_;
    std::chrono::system_clock::time_point startedAt_;   // when the run began
    KeyFeed keys_;
    double now_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    bool outputFailed_ = false;
    int signal_ = 0;   // the signal that stopped the run, 0 for none
    std::string end_;  // the trace's last line, "stop" or "exit N", and its time
    double endAt_ = 0;
    std::vector<std::pair<double, int>> speaker_;
    double startOfDayMs_ = -1;   // the real time of day when the run began, once asked
};

// Formats a trace time: whole milliseconds as an integer, else up to 3
// decimals. FormatTimeTo writes into text (32 bytes are enough) and returns
// the length.
std::string FormatTime(double ms);
std::size_t FormatTimeTo(char* text, double ms);

// The speaker timeline as 44,100 Hz mono 16-bit samples up to endMs: a band-
// limited square wave whose phase runs on across frequency changes. The
// samples are handed over block by block; a block callback returning false
// stops the rendering.
inline constexpr int AudioRate = 44100;
std::uint64_t AudioSamples(double endMs);
bool RenderSpeaker(const std::vector<std::pair<double, int>>& events, double endMs,
                   const std::function<bool(std::span<const std::int16_t>)>& block);
std::vector<std::int16_t> RenderSpeaker(const std::vector<std::pair<double, int>>& events,
                                        double endMs);
// The same as little-endian 16-bit bytes for a file, worked out on a second
// thread while this one writes them (the audio then takes about as long as
// the slower of the two); write returning false stops it. False when stopped.
bool StreamSpeaker(const std::vector<std::pair<double, int>>& events, double endMs,
                   const std::function<bool(std::string_view bytes)>& write);
// The WAV header of that many samples; false when they pass the 4 GiB a WAV
// file can describe.
bool WavHeader(std::uint64_t samples, std::string& header);
// The visible screen as a 640 x 350 RGB PNG in the EGA colours.
std::string ScreenshotPng();
// Why a picture cannot be encoded on this machine at all, or "".
std::string PngProblem();

}  // namespace platform::headless
