// Journal writing and reading.
#include "app/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"

namespace {

constexpr std::string_view RemarkStart = "{#";

std::string Remark(std::string_view name, std::string_view value) {
    return "{# " + std::string(name) + " " + std::string(value) + "}\n";
}

bool ParseSeed(std::string_view text, std::uint32_t& seed) {
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// Errors of the key script that mean the text stops inside a key.
bool EndsInsideAKey(std::string_view error, std::string_view text) {
    if (error.starts_with("'{' without") || error.starts_with("{ahead} at the end")) return true;
    if (error == "not valid UTF-8") {
        // Only a lead byte whose sequence the end cuts off.
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            auto b = static_cast<unsigned char>(text[text.size() - back]);
            if ((b & 0xC0) == 0xC0) return true;
            if ((b & 0xC0) != 0x80) return false;
        }
    }
    return false;
}

}  // namespace

std::string JournalHeader(const JournalSettings& settings) {
    std::string header = Remark("zabro", ProgramVersion) + Remark("seed", std::to_string(settings.seed));
    if (!settings.deck.empty()) {
        std::string list;
        for (int card : settings.deck) {
            if (!list.empty()) list += ',';
            list += std::to_string(card);
        }
        header += Remark("deck", list);
    }
    for (const auto& [name, value] : settings.more) header += Remark(name, value);
    return header;
}

std::string ParseJournal(std::string_view text, Journal& journal) {
    journal = {};
    std::size_t at = 0;
    auto skipLineEnds = [&] {
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    };
    skipLineEnds();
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
        std::string_view remark = text.substr(at + RemarkStart.size(), close - at - RemarkStart.size());
        at = close + 1;
        while (remark.starts_with(' ')) remark.remove_prefix(1);
        std::size_t space = remark.find(' ');
        std::string_view name = remark.substr(0, space);
        std::string_view value = space == std::string_view::npos ? std::string_view() : remark.substr(space + 1);
        if (first) {
            if (name != "zabro") return "is not a game journal";
            journal.version = value;
            if (journal.version != ProgramVersion)
                return "was written by zabro " + journal.version + ", not by this zabro " + ProgramVersion;
        } else if (name == "seed") {
            if (!ParseSeed(value, journal.settings.seed)) return "is damaged: bad seed '" + std::string(value) + "'";
            seedSeen = true;
        } else if (name == "deck") {
            if (std::string wrong = platform::ParseDeckList(value, journal.settings.deck); !wrong.empty())
                return "is damaged: deck: " + wrong;
        } else {
            journal.settings.more.emplace_back(name, value);
        }
    }
    std::string_view keys = text.substr(at);
    if (!seedSeen) return keys.empty() ? "is cut short" : "is damaged: it names no seed";
    if (std::string error = platform::headless::ParseKeyScript(keys, journal.keys); !error.empty())
        return EndsInsideAKey(error, keys) ? "is cut short" : "is damaged: " + error;
    if (journal.keys.empty()) return "holds no keys";
    return {};
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    bool failed = std::ferror(file) != 0;   // a folder opens but does not read
    std::fclose(file);
    return !failed;
}

std::string ReadJournalFile(const std::string& path, Journal& journal) {
    std::string text;
    if (!ReadWholeFile(path, text)) return std::string("cannot be read: ") + std::strerror(errno);
    return ParseJournal(text, journal);
}

JournalWriter::~JournalWriter() { Close(); }

bool JournalWriter::AddFile(const std::string& path, bool fresh, bool continuing, bool syncToDisk) {
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0);
    Target target{path, ::open(path.c_str(), flags, 0644), !continuing && !fresh, syncToDisk, {}};
    if (target.fd < 0) {
        std::fprintf(stderr, "zabro: cannot write the journal '%s': %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    targets_.push_back(target);
    if (fresh) Write(targets_.back(), header_);
    return true;
}

void JournalWriter::AddSink(std::function<void(std::string_view)> write, bool continuing) {
    targets_.push_back(Target{"", -1, !continuing, false, std::move(write)});
}

void JournalWriter::Append(const platform::KeyRead& read) {
    std::string text = platform::headless::FormatScriptKey({read.key, read.ahead, read.isBreak});
    if (read.key.ch == '\r' && !read.isBreak) text += '\n';   // one answer a line
    for (Target& target : targets_) {
        if (target.fd < 0 && !target.sink) continue;
        if (target.needsHeader) {
            target.needsHeader = false;
            Write(target, header_);
        }
        Write(target, text);
        if (target.fd >= 0 && target.sync) ::fdatasync(target.fd);
    }
}

void JournalWriter::Write(Target& target, std::string_view text) {
    if (target.sink) {
        target.sink(text);
        return;
    }
    while (!text.empty() && target.fd >= 0) {
        ssize_t done = ::write(target.fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            std::fprintf(stderr, "zabro: cannot write the journal '%s': %s; the game goes on without it\n",
                         target.path.c_str(), std::strerror(errno));
            ::close(target.fd);
            target.fd = -1;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

void JournalWriter::Close() {
    for (Target& target : targets_)
        if (target.fd >= 0) ::close(target.fd);
    targets_.clear();
}
