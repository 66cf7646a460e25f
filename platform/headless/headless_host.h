// The headless backend: a virtual clock, scripted keys, the speaker as a
// timeline, and the run's outputs (trace, screenshot, audio, state).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/key_feed.h"
#include "platform/headless/key_script.h"
#include "platform/host.h"

namespace platform::headless {

struct HeadlessOptions {
    std::vector<ScriptKey> script;
    std::string tracePath;         // "" for none; written as the run goes
    std::string screenshotPath;    // written by Finish
    std::string audioPath;
    std::string statePath;
    // The game state as JSON, supplied by the program (the platform does not
    // know the game's record).
    std::function<std::string()> stateJson;
    // Every trace line as written, for tests.
    std::function<void(const std::string& line)> traceLine;
};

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
    void SpeakerOn(int hz, double at) override;
    void SpeakerOff(double at) override;
    void ScreenChanged() override {}
    void RealTimeOfDay(int& h, int& m, int& s, int& hund) override;
    // Ends the trace with "exit N" (unless the script ran out, which traced
    // "stop") and writes the screenshot, audio and state; an output that
    // cannot be written is reported on standard error.
    void Finish(int status) override;

    bool Stopped() const { return stopped_; }
    const std::vector<std::pair<double, int>>& SpeakerEvents() const { return speaker_; }

private:
    void PressNextKey();
    void WriteTraceLine(double t, const std::string& line);

    HeadlessOptions options_;
    KeyFeed keys_;
    std::FILE* trace_ = nullptr;
    double now_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    std::vector<std::pair<double, int>> speaker_;
    double startOfDayMs_ = 0;   // the real time of day when the run began
};

// Formats a trace time: whole milliseconds as an integer, else up to 3 decimals.
std::string FormatTime(double ms);

// The speaker timeline as 44,100 Hz mono 16-bit samples up to endMs: a band-
// limited square wave whose phase runs on across frequency changes.
inline constexpr int AudioRate = 44100;
std::vector<std::int16_t> RenderSpeaker(const std::vector<std::pair<double, int>>& events,
                                        double endMs);
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples);
// The visible screen as a 640 x 350 RGB PNG in the EGA colours.
bool WriteScreenshot(const std::string& path);

}  // namespace platform::headless
