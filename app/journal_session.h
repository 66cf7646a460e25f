// A run of the game with its journal: the window's game, offered for resuming
// when it was left unfinished; a recorded headless run; a replayed journal.
#pragma once

#include <optional>

#include "app/command_line.h"
#include "app/journal.h"
#include "app/journal_shelf.h"
#include "platform/host.h"

// The settings a new game is played with: the command line's seed, else one
// picked now (the journal needs it to replay the game).
JournalSettings NewGameSettings(const CommandLine& line);

// An unfinished journal on the shelf, checked and (unless newGame or
// resumeGame says) put to the player on the current host.
struct UnfinishedOffer {
    std::optional<Journal> resume;   // the game to resume
    bool windowClosed = false;       // the window closed on the question
};
UnfinishedOffer OfferUnfinished(JournalShelf& shelf, bool newGame, bool resumeGame);
// Plays a game from these settings on the host, resuming the journal when
// one is given; every key read after the journal's goes to the writer.
int PlayJournaled(platform::Host& host, const JournalSettings& settings, const std::optional<Journal>& resumed,
                  JournalWriter& writer);

// The game in the window: keeps its journal in the state folder, offers an
// unfinished one first (--new and --resume skip the question) and writes
// --record too. Runs the program through to the window's Finish.
int PlayInWindow(platform::Host& window, const CommandLine& line);
// --replay FILE in the window: the journal at a watchable pace.
int ReplayInWindow(platform::Host& window, const Journal& journal, const CommandLine& line);
// Keeps the journal of any run in FILE (--record) until the object goes:
// the key-read hook writes it.
class RecordTo {
public:
    RecordTo(const std::string& path, const JournalSettings& settings);
    ~RecordTo();
    RecordTo(const RecordTo&) = delete;
    RecordTo& operator=(const RecordTo&) = delete;

private:
    JournalWriter writer_;
};
