// Key script parsing.
#include "hosts/headless/key_script.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "platform/cp437.h"

namespace platform::headless {
namespace {

struct NamedKey {
    std::string_view name;
    char ch;
    std::uint8_t scan;
};

constexpr NamedKey NamedKeys[] = {
    {"Enter", 13, 0},   {"Esc", 27, 0},     {"Backspace", 8, 0}, {"Tab", 9, 0},
    {"Ctrl-C", 3, 0},   {"F1", 0, 59},      {"F2", 0, 60},       {"F3", 0, 61},
    {"F4", 0, 62},      {"F5", 0, 63},      {"F6", 0, 64},       {"F7", 0, 65},
    {"F8", 0, 66},      {"F9", 0, 67},      {"F10", 0, 68},      {"Up", 0, 72},
    {"Down", 0, 80},    {"Left", 0, 75},    {"Right", 0, 77},
    // The rest of the keyboard's extended keys, which a journal of a window
    // game may hold.
    {"Home", 0, 71},    {"End", 0, 79},     {"PgUp", 0, 73},     {"PgDn", 0, 81},
    {"Ins", 0, 82},     {"Del", 0, 83},
};

// {Ctrl-A} .. {Ctrl-Z}: the control codes 1..26 that a window game's journal
// may hold (Ctrl-J is 10, which as a character would be a line end).
bool ParseCtrlLetter(std::string_view name, char& ch) {
    if (name.size() != 6 || !name.starts_with("Ctrl-") || name[5] < 'A' || name[5] > 'Z') return false;
    ch = static_cast<char>(name[5] - 'A' + 1);
    return true;
}

// Decodes one UTF-8 code point at text[i], advancing i; -1 when malformed.
long DecodeUtf8(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int extra;
    long code;
    if (lead < 0x80) { ++i; return lead; }
    if ((lead & 0xE0) == 0xC0) { extra = 1; code = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07; }
    else return -1;
    if (i + extra >= text.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return -1;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    constexpr long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF) return -1;   // overlong or out of range
    i += extra + 1;
    return code;
}

}  // namespace

KeyScriptReader::KeyScriptReader(std::string_view text) : text_(text) {
    // Some editors begin a UTF-8 file with a byte-order mark; it is no key.
    if (text_.starts_with("\xEF\xBB\xBF")) i_ = 3;
}

namespace {

bool Plain(char c) { return c >= ' ' && c <= '~' && c != '{'; }

// Where the keys go: kept, up to a number, or only checked.
struct KeptKeys {
    std::vector<ScriptKey>& keys;
    std::size_t until;
    bool Full() const { return keys.size() >= until; }
    void Add(const ScriptKey& key) { keys.push_back(key); }
};
struct CheckedKeys {
    bool Full() const { return false; }
    void Add(const ScriptKey&) {}
};

}  // namespace

// The keys of text from i on into `sink`; returns what is wrong, or "".
template <class Sink>
std::string KeyScriptReader::Scan(Sink& sink) {
    const std::string_view text = text_;
    std::size_t i = i_;
    std::string error;
    while (i < text.size() && !sink.Full()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {   // line ends only lay the script out
            ++i;
            continue;
        }
        ScriptKey key;
        if (Plain(c)) {   // most of a script: a plain character
            if constexpr (std::is_same_v<Sink, CheckedKeys>) {
                // Only checked: a run of them is passed over at once.
                while (++i < text.size() && Plain(text[i])) {}
                ahead_ = false;
                continue;
            }
            key.key.ch = c;
            ++i;
        } else if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            key.key.ch = '{';
            i += 2;
        } else if (c == '{') {
            std::size_t close = text.find('}', i);
            if (close == std::string_view::npos) {
                error = "'{' without a closing '}'";
                break;
            }
            std::string_view name = text.substr(i + 1, close - i - 1);
            i = close + 1;
            if (name.starts_with('#')) continue;   // a remark
            if (name == "ahead") {
                if (ahead_) {
                    error = "{ahead} twice before one key";
                    break;
                }
                ahead_ = true;
                continue;
            }
            if (name == "Break") {
                key.isBreak = true;
            } else if (!ParseCtrlLetter(name, key.key.ch)) {
                const NamedKey* found = nullptr;
                for (const auto& named : NamedKeys)
                    if (named.name == name) {
                        found = &named;
                        break;
                    }
                if (!found) {
                    error = "unknown key {" + ShownToken(name) + "}";
                    break;
                }
                key.key = KeyEvent{found->ch, found->scan};
            }
        } else {
            long code = DecodeUtf8(text, i);
            if (code < 0) {
                error = "not valid UTF-8";
                break;
            }
            // A character types its byte of the PC character set, as a key
            // of the window does: é is 130 (and a trace shows it as \u0082).
            const int byte = Cp437FromUnicode(static_cast<char32_t>(code));
            if (byte <= 0) {   // 0 would read as an extended key
                char hex[24];
                std::snprintf(hex, sizeof hex, "U+%04lX", code);
                error = "character " + std::string(hex) + " has no key code";
                break;
            }
            key.key.ch = static_cast<char>(byte);
        }
        key.ahead = ahead_;
        ahead_ = false;
        sink.Add(key);
    }
    i_ = i;
    if (error.empty() && Done() && ahead_) error = "{ahead} at the end, with no key after it";
    if (!error.empty()) i_ = text.size();   // nothing more is read after a mistake
    return error;
}

std::string KeyScriptReader::Read(std::vector<ScriptKey>& keys, std::size_t most) {
    KeptKeys sink{keys, keys.size() + most < keys.size() ? SIZE_MAX : keys.size() + most};
    return Scan(sink);
}

std::string KeyScriptReader::Check() {
    CheckedKeys sink;
    return Scan(sink);
}

std::string ParseKeyScript(std::string_view text, std::vector<ScriptKey>& keys) {
    keys.clear();
    KeyScriptReader reader(text);
    return reader.Read(keys, SIZE_MAX);
}

std::string CheckKeyScript(std::string_view text) {
    // Without keeping its keys, so that a long script is never held as keys.
    return KeyScriptReader(text).Check();
}

ScriptText& ScriptText::operator=(ScriptText&& other) noexcept {
    if (this == &other) return *this;
    Unmap();
    held_ = std::move(other.held_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

bool ScriptText::Map(int fd, std::size_t size) {
    // Mapped whole at once: the whole script is checked before the game
    // starts.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED) return false;
    Unmap();
    held_.clear();
    mapped_ = static_cast<const char*>(at);
    size_ = size;
    return true;
}

void ScriptText::Unmap() {
    if (mapped_) munmap(const_cast<char*>(mapped_), size_);
    mapped_ = nullptr;
    size_ = 0;
}

std::string FormatScriptKey(const ScriptKey& key) {
    std::string out = key.ahead ? "{ahead}" : "";
    if (key.isBreak) return out + "{Break}";
    const auto ch = static_cast<unsigned char>(key.key.ch);
    for (const auto& named : NamedKeys)
        if (named.ch == key.key.ch && (ch != 0 || named.scan == key.key.scan))
            return out + "{" + std::string(named.name) + "}";
    if (ch == 0) return {};   // an extended key without a name
    if (ch == '{') return out + "{{";
    if (ch <= 26) return out + "{Ctrl-" + static_cast<char>('A' + ch - 1) + "}";
    // A key beyond ASCII is the character of the PC set with that code.
    AppendUtf8(out, ch < 128 ? static_cast<char32_t>(ch) : Cp437ToUnicode[ch]);
    return out;
}

}  // namespace platform::headless
