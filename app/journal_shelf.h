// Where a game's journals are kept between runs: the window's state folder,
// or the page's local storage. The unfinished game's journal, and the names
// it is filed away under once the game ended, was abandoned or is damaged.
#pragma once

#include <string>
#include <string_view>

#include "app/journal.h"

class JournalShelf {
public:
    virtual ~JournalShelf() = default;

    // How the player finds the unfinished journal (for messages).
    virtual std::string Unfinished() const = 0;
    virtual bool HasUnfinished() const = 0;
    // Reads the unfinished journal; "" when good, else what is wrong.
    virtual std::string ReadUnfinished(Journal& journal) const = 0;
    // Moves the unfinished journal away: to last-game (the game ended), to
    // abandoned-game (not resumed; both replace an older one) or aside to a
    // fresh damaged-game name. Returns where it went, "" when it failed.
    virtual std::string MoveToLastGame() = 0;
    virtual std::string MoveToAbandoned() = 0;
    virtual std::string MoveAside() = 0;
    // Cuts the unfinished journal back to `whole`, its text up to its last
    // whole key, before the game goes on in it; false when it cannot.
    virtual bool CutToWholeKeys(std::string_view whole) = 0;
    // No journal is kept from now on.
    virtual void Drop() = 0;
    // Why the unfinished journal is not resumed, where the player sees it
    // besides the game's own screen (the page shows it above the canvas).
    virtual void ShowNotResumed(const std::string&) {}
};
