/*
 * Names the computer's seats, decides whether the name entry may add one or end, and words its
 * hint, all from the rows stored so far in the shared game state.
 */
#include "frontend/computer_seats.h"

#include "rules/game_state.h"

namespace {

// True for row 1, which has no rows before it.
bool RowsBeforeAllComputer(int row) {
    for (int r = 1; r < row; ++r)
        if (game.computerPlayer[static_cast<std::size_t>(r)] == 0) return false;
    return true;
}

}  // namespace

std::string_view ComputerSeatName(int row) {
    for (std::string_view name : ComputerNames) {
        bool taken = false;
        for (int r = 1; r < row; ++r) taken = taken || Player(r).name == name;
        if (!taken) return name;
    }
    // Reached only when earlier rows hold all the names; a duplicate is then accepted.
    return ComputerNames[0];
}

// Only row 4 can be refused, when rows 1 to 3 are all the computer's.
bool MayAddComputerSeat(int row) { return row < 4 || !RowsBeforeAllComputer(row); }

bool MayEndEntry(int row) { return row == 1 || game.computerRows > 0 || !RowsBeforeAllComputer(row); }

std::string ComputerHint(int rowLevel) {
    if (rowLevel >= 0) return "Tab changes its level (" + std::string(LevelNames[rowLevel % LevelCount]) + ")";
    return "Tab adds a computer player (" + std::string(LevelNames[game.computerLevel % LevelCount]) + ")";
}
