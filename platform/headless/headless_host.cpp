// The headless backend. Time moves only when the game waits; a key is
// pressed only when the game waits for one (or, typed ahead, right after the
// previous key was read), so a run replays exactly.
#include "platform/headless/headless_host.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform::headless {
namespace {

// The speaker timeline of a finished run, emptied, for the next run to fill:
// a game makes tens of thousands of speaker changes, and whole games played
// one after another in one process would otherwise fault in fresh memory
// for every one.
std::vector<std::pair<double, int>> spareTimeline;

void ReportWriteFailure(const std::string& path) {
    std::fprintf(stderr, "zabro: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace

std::string FormatTime(double ms) {
    char text[64];
    if (ms == std::floor(ms) && std::fabs(ms) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", ms);
        return text;
    }
    std::snprintf(text, sizeof text, "%.3f", ms);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

HeadlessHost::HeadlessHost(HeadlessOptions options)
    : options_(std::move(options)), keys_(std::move(options_.script)) {
    speaker_.swap(spareTimeline);
    if (!options_.tracePath.empty()) {
        trace_ = std::fopen(options_.tracePath.c_str(), "wb");
        if (!trace_) ReportWriteFailure(options_.tracePath);
    }
    // Without a reader the drawing code need not build its trace lines at all.
    if (trace_ || options_.traceLine)
        SetTraceSink([this](double t, const std::string& line) { WriteTraceLine(t, line); });
    int h, m, s, hund;
    Host::RealTimeOfDay(h, m, s, hund);
    startOfDayMs_ = ((h * 60.0 + m) * 60.0 + s) * 1000.0 + hund * 10.0;
}

HeadlessHost::~HeadlessHost() {
    SetTraceSink(nullptr);
    if (trace_) std::fclose(trace_);
    speaker_.clear();
    speaker_.swap(spareTimeline);
}

void HeadlessHost::WriteTraceLine(double t, const std::string& line) {
    std::string full = FormatTime(t) + " " + line;
    if (trace_) {
        std::fputs(full.c_str(), trace_);
        std::fputc('\n', trace_);
    }
    if (options_.traceLine) options_.traceLine(full);
}

void HeadlessHost::SleepUntil(double deadline) {
    if (deadline > now_) now_ = deadline;
}

void HeadlessHost::PressNextKey() {
    if (keys_.Empty()) {
        stopped_ = true;
        TraceEvent("stop");
        throw ScriptExhausted{};
    }
    keys_.Press();
}

void HeadlessHost::PollEvents() {
    if (keys_.PolledEmpty()) PressNextKey();
}

void HeadlessHost::WaitForKeyEvent() {
    while (Keys().empty()) PressNextKey();
}

void HeadlessHost::KeyWasRead() { keys_.KeyWasRead(); }

void HeadlessHost::SpeakerOn(int hz, double at) { speaker_.emplace_back(at, hz); }
void HeadlessHost::SpeakerOff(double at) { speaker_.emplace_back(at, 0); }

void HeadlessHost::RealTimeOfDay(int& h, int& m, int& s, int& hund) {
    auto ms = static_cast<long long>(startOfDayMs_ + now_) % (24LL * 3600 * 1000);
    h = static_cast<int>(ms / 3600000);
    m = static_cast<int>(ms / 60000 % 60);
    s = static_cast<int>(ms / 1000 % 60);
    hund = static_cast<int>(ms / 10 % 100);
}

void HeadlessHost::Finish(int status) {
    if (finished_) return;
    finished_ = true;
    if (!stopped_) TraceEvent("exit " + std::to_string(status));
    if (trace_ && std::fflush(trace_) != 0) ReportWriteFailure(options_.tracePath);
    if (!options_.screenshotPath.empty() && !WriteScreenshot(options_.screenshotPath))
        ReportWriteFailure(options_.screenshotPath);
    if (!options_.audioPath.empty() &&
        !WriteWav(options_.audioPath, RenderSpeaker(speaker_, now_)))
        ReportWriteFailure(options_.audioPath);
    if (!options_.statePath.empty()) {
        std::string json = options_.stateJson ? options_.stateJson() : "{}";
        json += '\n';
        std::FILE* file = std::fopen(options_.statePath.c_str(), "wb");
        bool ok = file && std::fwrite(json.data(), 1, json.size(), file) == json.size();
        if (file && std::fclose(file) != 0) ok = false;
        if (!ok) ReportWriteFailure(options_.statePath);
    }
}

}  // namespace platform::headless
