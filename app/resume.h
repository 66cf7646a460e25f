// Offering an unfinished game: checking its journal by replaying it, and the
// question at the window's start, in the text screen's style.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/journal.h"

// A fresh start for a run of the game in this process: the keyboard, clock,
// speaker, random source (from these settings), exit chain and game record.
void StartFreshRun(const JournalSettings& settings);
// The game's settings a journal keeps besides its seed: the computer's rows
// and level.
void ApplyGameSettings(const JournalSettings& settings);

// What a journal replays to, headless and silent.
struct JournalCheck {
    std::string wrong;                  // "" when it stops at a key wait, as a game left unfinished does
    bool finished = false;              // its last key ended the game (the end was not filed away)
    std::vector<std::string> players;   // the names entered so far
    int cardsDrawn = 0;                 // cards drawn in all, across reshuffles
    bool lastKeyLost = false;           // the journal ended inside a key, which is lost
};
JournalCheck CheckJournal(const Journal& journal);

// The question before the title, with the current host (the window).
enum class ResumeAnswer { Yes, No, WindowClosed };
ResumeAnswer AskResume(const JournalCheck& check);
// A journal that cannot be resumed: what is wrong, where it was put, and
// that a new game starts; on the text screen until a key, and on stderr.
// False when the window was closed.
bool TellNotResumed(const std::string& what);
// A text in lines of at most width characters, broken at spaces (a longer
// word where the line ends).
std::vector<std::string> WrapAtSpaces(std::string_view text, std::size_t width);
