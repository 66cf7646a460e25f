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
    std::vector<platform::headless::ScriptKey> keys;
};

// The remarks that open a journal written by this program.
std::string JournalHeader(const JournalSettings& settings);
// Reads a journal; returns what is wrong with it ("is empty", "is cut short",
// "is damaged: ...", "was written by zabro 1.0"), or "" when it is good.
std::string ParseJournal(std::string_view text, Journal& journal);
// Reads a whole file into text; false when it cannot be read (errno set).
bool ReadWholeFile(const std::string& path, std::string& text);
// Reads a journal file; "" when good, else what is wrong as above (or that
// it cannot be read).
std::string ReadJournalFile(const std::string& path, Journal& journal);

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
    void Write(Target& target, std::string_view text);

    std::string header_;
    std::vector<Target> targets_;
};
