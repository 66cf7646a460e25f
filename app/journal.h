// The journal of a game: the seed it was dealt from and every key it read,
// as a key script, so that the game can be replayed, resumed after a crash
// or a closed window, and sent along with a bug report.
//
// A journal is a key script that starts with remarks naming its settings:
//
//     {# zabro 2.0}            the program version that wrote it (first)
//     {# seed 2718281828}      the seed of every shuffle
//     {# deck 12,3,45}         a stacked deck, when there was one
//     {# computer 2}           any further game setting: {# name value}
//
// then the keys in the order the game read them ({ahead} where the key was
// already waiting), a line end after each Enter. `zabro --headless --seed S
// --keys FILE` replays it; `--replay FILE` takes the settings from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

struct JournalSettings {
    std::uint32_t seed = 0;
    std::vector<int> deck;
    // Further settings in the order written, e.g. {"computer", "2"}.
    std::vector<std::pair<std::string, std::string>> more;
};

struct Journal {
    std::string version;   // the program version that wrote it
    JournalSettings settings;
    // The journal's text, its header included, up to the end of its last
    // whole key. Its keys are read from it as the game reads them
    // (platform::headless::KeyFeed), never all held at once.
    platform::headless::ScriptText text;
    std::size_t keyCount = 0;
    // The text went on inside a key (a file cut off while being written,
    // on a full disk or at a power cut): that key is lost, the rest stands.
    bool lastKeyLost = false;
};

// The remarks that open a journal written by this program.
std::string JournalHeader(const JournalSettings& settings);
// One key read as the journal holds it (an Enter ends a line).
std::string JournalKey(const platform::headless::ScriptKey& key);
// A whole journal of these keys, as the writer would have written it.
std::string JournalText(const JournalSettings& settings, const std::vector<platform::headless::ScriptKey>& keys);
// Reads a journal; returns what is wrong with it ("is empty", "is cut short",
// "is damaged: ...", "was written by zabro 1.0"), or "" when it is good. A
// journal whose last key was cut off is good without that key.
std::string ParseJournal(std::string_view text, Journal& journal);
std::string ParseJournal(platform::headless::ScriptText text, Journal& journal);
// Reads a journal file the user names (a key script's 64 MiB at most); ""
// when good, else what is wrong as above (or that it cannot be read).
std::string ReadJournalFile(const std::string& path, Journal& journal);
// Reads the journal in an open file (which stays open) as above.
std::string ReadJournalFrom(int fd, Journal& journal);

// Writes the journal as the game reads its keys: the header with the first
// key, then every key appended and flushed as it is read. A file that cannot
// be written is reported once on stderr and dropped; the game goes on.
class JournalWriter {
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // A file the journal goes to. fresh: created (emptied) with the header
    // now; otherwise the header comes with the first key, or not at all when
    // continuing an existing journal (append). syncToDisk: each key reaches
    // the disk before the game goes on, so a power cut loses none.
    bool AddFile(const std::string& path, bool fresh, bool continuing, bool syncToDisk);
    // The state folder's journal: only ever a regular file of the game's
    // own, never followed through a link; made anew (there must be nothing
    // at path) unless continuing. Each key reaches the disk at once.
    bool AddOwnFile(const std::string& path, bool continuing);
    // A file made anew with the game so far (a resumed journal's text); the
    // keys read from now on follow it.
    bool AddFileStartingWith(const std::string& path, std::string_view before);
    // Where no file can be had (the page keeps its journal in the browser's
    // storage): every piece of the journal's text is handed to write.
    void AddSink(std::function<void(std::string_view)> write, bool continuing);
    void SetHeader(std::string header) { header_ = std::move(header); }
    void Append(const platform::KeyRead& read);
    void Close();

private:
    struct Target {
        std::string path;
        int fd = -1;
        bool needsHeader = false;
        bool sync = false;
        std::function<void(std::string_view)> sink;
    };
    bool Add(const std::string& path, int flags, bool needsHeader, bool sync, bool regularOnly);
    void Write(Target& target, std::string_view text);

    std::string header_;
    std::vector<Target> targets_;
};
