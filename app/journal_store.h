// Where the journals of window games live: $XDG_STATE_HOME/zabro/ (else
// ~/.local/state/zabro/). The game being played, or left unfinished, is
// `unfinished-game`; a game that ended is moved to `last-game`; one the
// player chose not to resume to `abandoned-game`; a journal that cannot be
// resumed to `damaged-game` (then `damaged-game.1`, ...: none is ever
// overwritten). A lock keeps a second window from writing the same journal.
// Only a regular file is taken for a journal: a link, a pipe or a device
// planted at one of these names is put aside unread, never followed.
#pragma once

#include <string>

#include "app/journal_shelf.h"

class JournalStore final : public JournalShelf {
public:
    JournalStore() = default;
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    // Finds or creates the folder and takes its lock; returns what went
    // wrong (the game is then played without a journal), or "".
    std::string Open();
    // For tests: the folder given instead of the one the environment names.
    std::string OpenAt(const std::string& folder);

    // Lets go of the folder and its lock: no journal is kept.
    void Drop() override;

    const std::string& Folder() const { return folder_; }
    std::string Unfinished() const override { return folder_ + "/unfinished-game"; }
    // Anything at the name counts, a link that leads nowhere included; only
    // a regular file is read, and never through a link.
    bool HasUnfinished() const override;
    std::string ReadUnfinished(Journal& journal) const override;
    std::string MoveToLastGame() override;
    std::string MoveToAbandoned() override;
    std::string MoveAside() override;
    bool CutToWholeKeys(std::string_view whole) override;

private:
    std::string MoveTo(const std::string& name);

    std::string folder_;
    int lockFd_ = -1;
};

// $XDG_STATE_HOME/zabro, else $HOME/.local/state/zabro; "" when neither is set.
std::string StateFolder();
