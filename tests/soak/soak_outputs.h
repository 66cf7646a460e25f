// The soak's checks of the files a run leaves: a trace that ends with exactly
// one "exit N" or "stop" matching the status, a WAV whose header matches its
// size, a state that parses as JSON. A run that writes them is replayed
// through the program itself (the in-process soak writes no files).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace soak {

namespace detail {

// A file that cannot be opened reads as an empty string, so an output the run never wrote reaches
// CheckOutputs as empty text and fails its checks there.
inline std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A small JSON syntax check: objects, arrays, strings, numbers, literals.
class JsonSyntax {
public:
    // Keeps only a view, so the text passed in must outlive the checker.
    explicit JsonSyntax(std::string_view text) : text_(text) {}
    // One value must use up the whole text, blanks aside: empty text fails in Value, and "{} x"
    // fails because at_ stops short of the end.
    bool Whole() {
        bool ok = Value();
        Blanks();
        return ok && at_ == text_.size();
    }

private:
    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }
    bool Eat(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    // Picks the kind of value from its first character and leaves at_ just past it. The depth
    // limit bounds the recursion: a value nested inside 64 others is refused. The early return
    // skips the decrement, which does no harm since one failure fails the whole parse.
    bool Value() {
        Blanks();
        if (at_ >= text_.size() || ++depth_ > 64) return false;
        bool ok;
        char c = text_[at_];
        if (c == '{') ok = Members('}', true);
        else if (c == '[') ok = Members(']', false);
        else if (c == '"') ok = String();
        else if (c == '-' || (c >= '0' && c <= '9')) ok = Number();
        else ok = Literal("true") || Literal("false") || Literal("null");
        --depth_;
        return ok;
    }
    // Shared by objects and arrays; named asks for a string and a colon before each value. The
    // empty pair is taken first, because after a comma another member must follow: in "[1,]" Value
    // meets the bracket and fails.
    bool Members(char close, bool named) {
        ++at_;
        if (Eat(close)) return true;
        do {
            if (named && !(Blanks(), String() && Eat(':'))) return false;
            if (!Value()) return false;
        } while (Eat(','));
        return Eat(close);
    }
    bool String() {
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        for (++at_; at_ < text_.size(); ++at_) {
            // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative and
            // mistaken for control characters.
            auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') return ++at_, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++at_ >= text_.size()) return false;
                if (text_[at_] == 'u') {
                    // Stops on the fourth hex digit; the outer loop's step then moves past it.
                    for (int k = 0; k < 4; ++k)
                        if (++at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
                } else if (std::string_view("\"\\/bfnrt").find(text_[at_]) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    // Whole numbers only: in "1.5" it stops at the point, which no caller accepts next.
    bool Number() {
        std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        // At least one digit is needed: a lone "-" leaves at_ at start + 1 and fails, "-5" reaches
        // start + 2.
        return at_ > start + (text_[start] == '-' ? 1 : 0);
    }
    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

// Low byte first: 24 08 00 00 in hex gives 0x0824, 2084. The caller makes sure that four bytes
// exist at that offset.
inline std::uint32_t Little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return value;
}

}  // namespace detail

// What is wrong with the outputs of a run that ended with status, "" when
// nothing is.
inline std::string CheckOutputs(int status, const std::string& trace, const std::string& state,
                                const std::string& wav) {
    std::size_t ends = 0, lastStart = 0;
    for (std::size_t start = 0; start < trace.size();) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string::npos) return "the trace's last line has no line end";
        std::string_view line(trace.data() + start, end - start);
        // The event is what follows the line's first blank; without a blank, find's npos + 1 wraps
        // to 0 and the whole line is taken.
        std::string_view event = line.substr(std::min(line.size(), line.find(' ') + 1));
        if (event == "stop" || event.starts_with("exit ")) ++ends;
        lastStart = start;
        start = end + 1;
    }
    std::string last = trace.substr(lastStart, trace.size() - lastStart - (trace.empty() ? 0 : 1));
    // Status 3 is a run whose keys or clock ran out, traced as "stop". The leading blank keeps the
    // match to a whole word.
    std::string expected = status == 3 ? " stop" : " exit " + std::to_string(status);
    if (ends != 1) return "the trace has " + std::to_string(ends) + " lines of exit or stop";
    if (!last.ends_with(expected)) return "the trace ends with '" + last + "', the status is " + std::to_string(status);
    // The size test comes first, so the reads at 4 and 40 stay in range. A file of 1044 bytes must
    // hold 1036 at offset 4 and 1000 at offset 40.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || detail::Little32(wav, 4) != wav.size() - 8 ||
        detail::Little32(wav, 40) != wav.size() - 44)
        return "the WAV header does not match the file's " + std::to_string(wav.size()) + " bytes";
    if (!detail::JsonSyntax(state).Whole()) return "the state is not JSON: " + state.substr(0, 200);
    return "";
}

// Plays the key file through the program with every output and checks them.
inline std::string ReplayWithOutputs(const std::string& executable, std::uint32_t seed, const std::string& keysPath,
                                     const std::string& folder, int& status) {
    // Named for this process and game: soak tests run side by side.
    const std::string base = folder + "/soak-replay-" + std::to_string(getpid()) + "-" + std::to_string(seed);
    const std::string trace = base + ".txt", state = base + ".json", wav = base + ".wav", png = base + ".png";
    const std::string command = executable + " --headless --seed " + std::to_string(seed) + " --keys " + keysPath +
                                " --trace " + trace + " --state-out " + state + " --audio " + wav +
                                " --screenshot " + png;
    int raw = std::system(command.c_str());
    // A program that did not exit normally, or a shell that could not be started, gives -1, which
    // no "exit N" from a normal end matches.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string verdict = CheckOutputs(status, detail::ReadWhole(trace), detail::ReadWhole(state), detail::ReadWhole(wav));
    // Removed whatever the verdict, so only the returned text tells of a failure; the key file
    // stays for another replay. The screenshot is written but not checked.
    for (const std::string* path : {&trace, &state, &wav, &png}) std::remove(path->c_str());
    return verdict;
}

}  // namespace soak
