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
        // A deadline already past leaves the clock alone, so time never runs backwards.
        if (deadline > now_) now_ = deadline;
    }
    void PollEvents() override {}
    void WaitForKeyEvent() override {
        // Nothing in this host adds keys, so an empty queue would stay empty; throwing ends a wait
        // that could not finish.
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
    // What remains past the whole second, cut to hundredths: .987 s gives 987 ms and then 98, so
    // the result stays below 100.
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
    // The hook has to hear of the break before the throw leaves this function. The record carries
    // an empty key, with only isBreak set.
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
    // Tested on traceSink because sink has just been moved from. The flag lets the inline
    // Tracing() answer without looking at the function object.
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

namespace {

// The length of the valid UTF-8 character at text[i], 0 when there is none
// (a stray or cut-off byte, an overlong or out-of-range form).
std::size_t Utf8Length(std::string_view text, std::size_t i, char32_t& code) {
    // The caller guarantees i < text.size(). On a 0 return, code may hold a partial value and must
    // not be used.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    if (lead < 0x80) { code = lead; return 1; }
    if ((lead & 0xE0) == 0xC0) { length = 2; code = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; code = lead & 0x07; }
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 =
        // 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length: the lowest code that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; surrogates are refused by the range test.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t longest) {
    std::string out;
    std::size_t i = 0;
    // The limit counts input bytes, not the longer escaped output, and is checked only between
    // characters. With a limit of 40, a three-byte character starting at 39 is kept whole and i
    // ends at 42.
    for (; i < text.size() && i < longest;) {
        char32_t code = 0;
        const std::size_t length = Utf8Length(text, i, code);
        char escape[12];
        if (length == 0) {   // not UTF-8: the byte's value
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escape;
            // Steps over one byte only, so a valid character right after a bad byte is still
            // recognised.
            ++i;
        } else if (code < 0x20 || code == 0x7F) {   // a NUL would end the message, ESC starts a sequence
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
            out += escape;
            ++i;
        } else if (code >= 0x80 && code < 0xA0) {   // the 8-bit control codes (CSI is U+009B)
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
            out += escape;
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    // Bytes are left over only when the limit stopped the loop, so text that fits gets no dots.
    if (i < text.size()) out += "...";
    return out;
}

std::string ShownToken(std::string_view text) {
    constexpr std::size_t Longest = 40;   // enough to recognise, short enough to read
    return ShownText(text, Longest);
}

std::string ShownPath(std::string_view path) {
    constexpr std::size_t Longest = 400;   // a path is read whole, however deep
    return ShownText(path, Longest);
}

}  // namespace platform
