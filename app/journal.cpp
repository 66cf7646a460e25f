// Journal writing and reading.
#include "app/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"

namespace {

// ParseJournal recognises a remark by these two characters and steps over them by their length.
constexpr std::string_view RemarkStart = "{#";

// Nothing is escaped: ParseJournal ends a remark at the first '}' and a name at the first space,
// so a value must not hold the one nor a name the other.
std::string Remark(std::string_view name, std::string_view value) {
    return "{# " + std::string(name) + " " + std::string(value) + "}\n";
}

bool ParseSeed(std::string_view text, std::uint32_t& seed) {
    // 4294967295 has ten digits. Ten digits make at most 9999999999, which fits 64 bits, so the
    // loop cannot overflow.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Catches ten-digit numbers past 32 bits, such as 4294967296; seed is then left untouched.
    if (value > 0xFFFFFFFFull) return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

std::string JournalHeader(const JournalSettings& settings) {
    // The version has to come first, as ParseJournal takes a text that opens with anything else
    // for no journal. The seed is written even when it is 0, because a journal without one is
    // refused.
    std::string header = Remark("zabro", ProgramVersion) + Remark("seed", std::to_string(settings.seed));
    if (!settings.deck.empty()) {
        std::string list;
        for (int card : settings.deck) {
            // A comma goes before every card but the first, so 12, 3 and 45 become "12,3,45".
            if (!list.empty()) list += ',';
            list += std::to_string(card);
        }
        header += Remark("deck", list);
    }
    for (const auto& [name, value] : settings.more) header += Remark(name, value);
    return header;
}

std::string JournalKey(const platform::headless::ScriptKey& key) {
    std::string text = platform::headless::FormatScriptKey(key);
    // A Break gets no line end even when its character is '\r'.
    if (key.key.ch == '\r' && !key.isBreak) text += '\n';   // one answer a line
    return text;
}

std::string JournalText(const JournalSettings& settings, const std::vector<platform::headless::ScriptKey>& keys) {
    // Uses the same two functions as JournalWriter, which keeps both texts alike.
    std::string text = JournalHeader(settings);
    for (const auto& key : keys) text += JournalKey(key);
    return text;
}

std::string ParseJournal(std::string_view text, Journal& journal) {
    // Copies the text, because the journal keeps its script after the caller's view is gone.
    return ParseJournal(platform::headless::ScriptText(std::string(text)), journal);
}

// Reads the remarks up to the first text that is not one, then checks the keys behind them. The
// script is handed to the journal only at the end; after an error, journal may hold some settings
// but no text.
std::string ParseJournal(platform::headless::ScriptText script, Journal& journal) {
    using platform::ShownToken;
    journal = {};
    // A view into script, which is why script is not moved away until the last use of text.
    const std::string_view text = script.View();
    std::size_t at = 0;
    auto skipLineEnds = [&] {
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    };
    skipLineEnds();
    // A file of nothing but line ends counts as empty too.
    if (at == text.size()) return "is empty";
    bool seedSeen = false;
    for (bool first = true;; first = false) {
        skipLineEnds();
        if (!text.substr(at).starts_with(RemarkStart)) {
            if (first) return "is not a game journal";
            break;
        }
        std::size_t close = text.find('}', at);
        if (close == std::string_view::npos) return "is cut short";
        // For "{# seed 7}" at 0 the brace is at 9, so 9 - 0 - 2 = 7 characters are taken: " seed
        // 7". Without its leading space that splits into "seed" and "7".
        std::string_view remark = text.substr(at + RemarkStart.size(), close - at - RemarkStart.size());
        at = close + 1;
        while (remark.starts_with(' ')) remark.remove_prefix(1);
        std::size_t space = remark.find(' ');
        std::string_view name = remark.substr(0, space);
        // Everything after the first space is the value, further spaces included; a remark of one
        // word has an empty value.
        std::string_view value = space == std::string_view::npos ? std::string_view() : remark.substr(space + 1);
        if (first) {
            if (name != "zabro") return "is not a game journal";
            journal.version = value;
            // Compared as exact text, and before any setting is read.
            if (journal.version != ProgramVersion)
                return "was written by zabro " + ShownToken(journal.version) + ", not by this zabro " + ProgramVersion;
        } else if (name == "seed") {
            if (!ParseSeed(value, journal.settings.seed)) return "is damaged: bad seed '" + ShownToken(value) + "'";
            seedSeen = true;
        } else if (name == "deck") {
            if (std::string wrong = platform::ParseDeckList(value, journal.settings.deck); !wrong.empty())
                return "is damaged: deck: " + wrong;
        } else {
            // Unknown names are no error: they are kept in order for the caller, and JournalHeader
            // writes them back the same way.
            journal.settings.more.emplace_back(name, value);
        }
    }
    // Text that stops right after the remarks was cut off; text that goes on into keys without a
    // seed is damaged.
    if (!seedSeen) return at == text.size() ? "is cut short" : "is damaged: it names no seed";
    // The keys are checked and counted a slice at a time, each let go of once
    // read: a journal may hold millions of keys. (The header's remarks are no
    // keys.)
    constexpr std::size_t Slice = std::size_t{1} << 20;
    // Reads the whole text, header included, so its positions are also positions in script.
    platform::headless::KeyScriptReader reader(text);
    std::string error;
    while (error.empty() && !reader.Done()) {
        error = reader.Check(&journal.keyCount, Slice);
        script.Forget(reader.Position());
    }
    if (!error.empty()) {
        // Only a text that stops in the middle of a key is forgiven. If it ends in "ab{Ent", the
        // script is shortened to end after "ab".
        if (!reader.EndsInsideAKey()) return "is damaged: " + error;
        journal.lastKeyLost = true;
        script.Shorten(reader.WholeEnd());
    }
    // Also catches a journal whose only key was the one cut off.
    if (journal.keyCount == 0) return journal.lastKeyLost ? "is cut short" : "holds no keys";
    journal.text = std::move(script);
    return {};
}

namespace {

std::string ReadingProblem(const std::string& wrong) {
    // The size complaint already reads as a full phrase after the journal's name, so it gets
    // nothing in front.
    return wrong == platform::headless::ScriptTooLarge ? wrong : "cannot be read: " + wrong;
}

}  // namespace

std::string ReadJournalFile(const std::string& path, Journal& journal) {
    platform::headless::ScriptText text;
    if (std::string wrong = platform::headless::ReadScriptFile(path, text, false); !wrong.empty())
        return ReadingProblem(wrong);
    return ParseJournal(std::move(text), journal);
}

std::string ReadJournalFrom(int fd, Journal& journal) {
    platform::headless::ScriptText text;
    if (std::string wrong = platform::headless::ReadScriptFrom(fd, text, false); !wrong.empty())
        return ReadingProblem(wrong);
    return ParseJournal(std::move(text), journal);
}

JournalWriter::~JournalWriter() { Close(); }

// Opens the file and adds it as the last target, where the callers find it with targets_.back(). A
// failure is reported here and adds nothing.
bool JournalWriter::Add(const std::string& path, int flags, bool needsHeader, bool sync, bool regularOnly) {
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    struct stat info;
    // Asks the open descriptor, not the path, so the file examined is the one that will be
    // written.
    const bool irregular = fd >= 0 && regularOnly && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode));
    if (irregular) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // When open failed, the && above skipped fstat, so errno is still the one open set.
        const char* reason = irregular ? "it is not a regular file" : std::strerror(errno);
        std::fprintf(stderr, "zabro: cannot write the journal '%s': %s\n", platform::ShownPath(path).c_str(), reason);
        return false;
    }
    targets_.push_back(Target{path, fd, needsHeader, sync, {}});
    return true;
}

bool JournalWriter::AddFile(const std::string& path, bool fresh, bool continuing, bool syncToDisk) {
    // Without fresh an existing file is not emptied; what is written goes after its contents.
    if (!Add(path, O_CREAT | (fresh ? O_TRUNC : 0), !continuing && !fresh, syncToDisk, false)) return false;
    // Needs SetHeader to have been called already.
    if (fresh) Write(targets_.back(), header_);
    return true;
}

bool JournalWriter::AddOwnFile(const std::string& path, bool continuing) {
    // Never through a link, never blocking on a pipe, never a terminal.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (continuing ? 0 : O_CREAT | O_EXCL);
    return Add(path, flags, !continuing, true, true);
}

bool JournalWriter::AddFileStartingWith(const std::string& path, std::string_view before) {
    // No header is asked for, since the text in before brings its own.
    if (!Add(path, O_CREAT | O_TRUNC, false, false, false)) return false;
    Write(targets_.back(), before);
    return true;
}

void JournalWriter::AddSink(std::function<void(std::string_view)> write, bool continuing) {
    targets_.push_back(Target{"", -1, !continuing, false, std::move(write)});
}

void JournalWriter::Append(const platform::KeyRead& read) {
    const std::string text = JournalKey({read.key, read.ahead, read.isBreak});
    for (Target& target : targets_) {
        // A descriptor of -1 means a dropped file, unless the target is a sink, which never has
        // one.
        if (target.fd < 0 && !target.sink) continue;
        if (target.needsHeader) {
            target.needsHeader = false;
            Write(target, header_);
        }
        Write(target, text);
        // Write may just have dropped the file, so the descriptor is tested again.
        if (target.fd >= 0 && target.sync) ::fdatasync(target.fd);
    }
}

void JournalWriter::Write(Target& target, std::string_view text) {
    if (target.sink) {
        target.sink(text);
        return;
    }
    // write may take only part of the text: after 60 of 100 bytes, the other 40 go round again.
    while (!text.empty() && target.fd >= 0) {
        ssize_t done = ::write(target.fd, text.data(), text.size());
        // A signal came before anything was written; the same bytes are tried again.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            std::fprintf(stderr, "zabro: cannot write the journal '%s': %s; the game goes on without it\n",
                         platform::ShownPath(target.path).c_str(), std::strerror(errno));
            ::close(target.fd);
            // Marks the file as dropped, so Append passes over it and the failure is reported
            // once.
            target.fd = -1;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

void JournalWriter::Close() {
    for (Target& target : targets_)
        if (target.fd >= 0) ::close(target.fd);
    // Leaves nothing for a second call, so the destructor may follow an explicit Close.
    targets_.clear();
}
