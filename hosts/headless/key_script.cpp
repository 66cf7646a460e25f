// Key script parsing.
#include "hosts/headless/key_script.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
static_assert(NamedKeys[0].name == "Enter", "the key a script names most often is looked at first");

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
    if (text_.starts_with("\xEF\xBB\xBF")) i_ = wholeEnd_ = 3;
}

namespace {

bool Plain(char c) { return c >= ' ' && c <= '~' && c != '{'; }

// The end of the run of plain characters from `from` on.
std::size_t PlainRunEnd(std::string_view text, std::size_t from) {
    std::size_t i = from;
#if defined(__SSE2__)
    // Sixteen at a time: as signed bytes, plain is above 31 and below 127
    // (the bytes of UTF-8 sequences are negative), and not '{'.
    const __m128i below = _mm_set1_epi8(' ' - 1), above = _mm_set1_epi8(0x7F), brace = _mm_set1_epi8('{');
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i plain =
            _mm_andnot_si128(_mm_cmpeq_epi8(v, brace), _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
    }
#endif
    while (i < text.size() && Plain(text[i])) ++i;
    return i;
}

// The end of the run of plain characters and {Enter}s from `from` on, what
// a script is mostly made of, adding the keys in it to `count`.
std::size_t SkimCommonKeys(std::string_view text, std::size_t from, std::size_t& count) {
    constexpr std::string_view enter = "{Enter}";
    for (std::size_t i = from;;) {
        const std::size_t end = PlainRunEnd(text, i);
        count += end - i;
        if (text.substr(end, enter.size()) != enter) return end;
        ++count;
        i = end + enter.size();
    }
}

// True when `rest` is the start of a UTF-8 character whose last bytes are
// missing, as the end of a file cut off while being written may hold.
bool CutOffCharacter(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || rest.size() >= length) return false;
    for (std::size_t k = 1; k < rest.size(); ++k)
        if ((static_cast<unsigned char>(rest[k]) & 0xC0) != 0x80) return false;
    return true;
}

// Where the keys go: kept, up to a number, or only checked (and counted).
struct KeptKeys {
    std::vector<ScriptKey>& keys;
    std::size_t until;
    static constexpr bool Kept = true;
    bool Full() const { return keys.size() >= until; }
    void Add(const ScriptKey& key) { keys.push_back(key); }
};
struct CheckedKeys {
    std::size_t count = 0;
    static constexpr bool Kept = false;
    bool Full() const { return false; }
    void Add(const ScriptKey&) { ++count; }
};

}  // namespace

// The keys of text from i on, up to about `end`, into `sink`; returns what
// is wrong, or "".
template <class Sink>
std::string KeyScriptReader::Scan(Sink& sink, std::size_t end) {
    const std::string_view text = text_;
    std::size_t i = i_;
    std::string error;
    bool cutOff = false;   // the mistake is only that the text stops
    while (i < text.size() && i < end && !sink.Full()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {   // line ends only lay the script out
            ++i;
            if (!ahead_) wholeEnd_ = i;
            continue;
        }
        if constexpr (!Sink::Kept) {
            // Only checked: a run of the common keys is passed over at once.
            const std::size_t from = i;
            i = SkimCommonKeys(text, i, sink.count);
            if (i != from) {
                ahead_ = false;
                wholeEnd_ = i;
                continue;
            }
        }
        ScriptKey key;
        if (Plain(c)) {   // most of a script: a plain character
            key.key.ch = c;
            ++i;
        } else if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            key.key.ch = '{';
            i += 2;
        } else if (c == '{') {
            // A name is a few letters: looked along for its end here rather
            // than with a call to the C library.
            std::size_t close = i + 1;
            while (close < text.size() && text[close] != '}') ++close;
            if (close == text.size()) {
                error = "'{' without a closing '}'";
                cutOff = true;
                break;
            }
            std::string_view name = text.substr(i + 1, close - i - 1);
            i = close + 1;
            if (name == NamedKeys[0].name) {   // {Enter}: most of a script's named keys
                key.key = KeyEvent{NamedKeys[0].ch, NamedKeys[0].scan};
            } else if (name.starts_with('#')) {   // a remark
                if (!ahead_) wholeEnd_ = i;
                continue;
            } else if (name == "ahead") {
                if (ahead_) {
                    error = "{ahead} twice before one key";
                    break;
                }
                ahead_ = true;
                continue;
            } else if (name == "Break") {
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
                cutOff = CutOffCharacter(text.substr(i));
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
        wholeEnd_ = i;
    }
    i_ = i;
    if (error.empty() && Done() && ahead_) {
        error = "{ahead} at the end, with no key after it";
        cutOff = true;
    }
    if (!error.empty()) Failed(cutOff);
    return error;
}

void KeyScriptReader::Failed(bool cutOff) {
    // A file cut off while being written ends inside its last key: what
    // follows the last whole key is that key's start and nothing more.
    constexpr std::size_t LongestCutKey = 32;   // "{ahead}{Backspace}" and more
    const std::string_view tail = text_.substr(wholeEnd_);
    endsInsideAKey_ = cutOff && tail.size() <= LongestCutKey && tail.find_first_of("\r\n") == std::string_view::npos;
    i_ = text_.size();   // nothing more is read after a mistake
}

std::string KeyScriptReader::Read(std::vector<ScriptKey>& keys, std::size_t most) {
    KeptKeys sink{keys, keys.size() + most < keys.size() ? SIZE_MAX : keys.size() + most};
    return Scan(sink, SIZE_MAX);
}

std::string KeyScriptReader::Check(std::size_t* counted, std::size_t bytes) {
    CheckedKeys sink;
    std::string error = Scan(sink, i_ + std::min(bytes, SIZE_MAX - i_));
    if (counted) *counted += sink.count;
    return error;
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
    mappedSize_ = std::exchange(other.mappedSize_, 0);
    forgotten_ = std::exchange(other.forgotten_, 0);
    return *this;
}

bool ScriptText::Map(int fd, std::size_t size, bool whole) {
    // Mapped whole at once when the whole script is checked before the game
    // starts; else page by page as it is read.
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (whole ? MAP_POPULATE : 0), fd, 0);
    if (at == MAP_FAILED) return false;
    if (!whole) madvise(at, size, MADV_SEQUENTIAL);
    Unmap();
    held_.clear();
    mapped_ = static_cast<const char*>(at);
    size_ = mappedSize_ = size;
    return true;
}

void ScriptText::Shorten(std::size_t size) {
    if (mapped_) size_ = std::min(size_, size);
    else if (size < held_.size()) held_.resize(size);
}

void ScriptText::Forget(std::size_t position) const {
    // Let go of in large steps: each is a system call.
    constexpr std::size_t Step = std::size_t{1} << 20;
    if (position < forgotten_) forgotten_ = 0;   // read through again from the start
    if (!mapped_ || position < forgotten_ + Step) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t upTo = std::min(position, mappedSize_) / page * page;
    // A private mapping never written to reads the file again where it is
    // touched after this.
    if (upTo > forgotten_ && madvise(const_cast<char*>(mapped_) + forgotten_, upTo - forgotten_, MADV_DONTNEED) == 0)
        forgotten_ = upTo;
}

void ScriptText::Unmap() {
    if (mapped_) munmap(const_cast<char*>(mapped_), mappedSize_);
    mapped_ = nullptr;
    size_ = mappedSize_ = 0;
    forgotten_ = 0;
}

std::string ReadScriptFrom(int fd, ScriptText& script, bool whole) {
    struct stat info;
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (S_ISREG(info.st_mode)) {
        // Its size is known: a larger file is not read at all.
        if (static_cast<std::uint64_t>(info.st_size) > LargestKeyScript) return std::string(ScriptTooLarge);
        if (info.st_size > 0 && script.Map(fd, static_cast<std::size_t>(info.st_size), whole)) return {};
    }
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    // Anything else (a pipe, a device) is read, no further than the limit.
    std::string text;
    if (S_ISREG(info.st_mode)) text.reserve(static_cast<std::size_t>(info.st_size) + 1);
    constexpr std::size_t Chunk = std::size_t{1} << 16;
    for (;;) {
        const std::size_t at = text.size();
        text.resize(at + std::max(Chunk, text.capacity() - at));
        const ssize_t got = ::read(fd, text.data() + at, text.size() - at);
        if (got < 0 && errno == EINTR) {
            text.resize(at);
            continue;
        }
        if (got < 0) return std::strerror(errno);
        text.resize(at + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (text.size() > LargestKeyScript) return std::string(ScriptTooLarge);
    }
    script = ScriptText(std::move(text));
    return {};
}

std::string ReadScriptFile(const std::string& path, ScriptText& script, bool whole) {
    if (path == "-") return ReadScriptFrom(STDIN_FILENO, script, whole);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string wrong = ReadScriptFrom(fd, script, whole);
    ::close(fd);
    return wrong;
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
