// The host hook-up: the current backend, the key queue, Ctrl-Break and the
// event trace.
#include "platform/host.h"

#include "platform/runtime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

// Serves when no backend is installed (e.g. a unit test calling a routine
// directly): time passes only by waiting and no key ever comes.
class StandInHost final : public Host {
public:
    double Now() override { return now_; }
    void SleepUntil(double deadline) override {
        if (deadline > now_) now_ = deadline;
    }
    void PollEvents() override {}
    void WaitForKeyEvent() override {
        if (Keys().empty()) throw ScriptExhausted{};
    }
    void SpeakerOn(int, double) override {}
    void SpeakerOff(double) override {}
    void ScreenChanged() override {}

private:
    double now_ = 0;
};

StandInHost standIn;
std::deque<KeyEvent> keys;
std::function<void(double, const std::string&)> traceSink;
bool windowClosed = false;

}  // namespace

Host* detail::currentHost = nullptr;
bool detail::tracing = false;
bool detail::hostHearsSpeaker = true;
Host& detail::StandIn() { return standIn; }

void Host::RealTimeOfDay(int& h, int& m, int& s, int& hund) {
    TimeOfDayAt(std::chrono::system_clock::now(), h, m, s, hund);
}

void Host::TimeOfDayAt(std::chrono::system_clock::time_point now, int& h, int& m, int& s, int& hund) {
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    h = local.tm_hour;
    m = local.tm_min;
    s = local.tm_sec;
    auto sinceSecond = now.time_since_epoch() % std::chrono::seconds(1);
    hund = static_cast<int>(duration_cast<milliseconds>(sinceSecond).count() / 10);
}

void SetHost(Host* host) {
    detail::currentHost = host;
    detail::hostHearsSpeaker = CurrentHost().HearsSpeaker();
}
std::deque<KeyEvent>& Keys() { return keys; }
void Break(bool closed) {
    windowClosed = closed;
    if (!closed) detail::NoteKeyRead(KeyRead{{}, false, true});
    throw ProgramEnd{0};
}
bool WindowClosed() { return windowClosed; }

void ResetRuntime() {
    keys.clear();
    windowClosed = false;
    detail::ResetKeyboard();
    detail::ResetClock();
    detail::ResetSpeaker();
    detail::ResetRandom();
}

void SetTraceSink(std::function<void(double t, const std::string& line)> sink) {
    traceSink = std::move(sink);
    detail::tracing = static_cast<bool>(traceSink);
}

void TraceEvent(const std::string& line) {
    if (traceSink) traceSink(CurrentHost().Now(), line);
}

std::string TraceString(std::string_view bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b >= 0x80) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", b);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string ShownToken(std::string_view text) {
    constexpr std::size_t Longest = 40;   // enough to recognise, short enough to read
    std::size_t end = text.size();
    if (end > Longest) {   // cut between characters, not inside one
        end = Longest;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    std::string out;
    for (std::size_t i = 0; i < end; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {   // a NUL would end the message on the terminal
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        } else {
            out += text[i];
        }
    }
    if (end < text.size()) out += "...";
    return out;
}

}  // namespace platform
