// The computer's seats in the name entry: its invented names, the rule that
// a person must stay at the table, and the entry's hint line.
#pragma once

#include <string>
#include <string_view>

inline constexpr char KeyTab = 9;
// The entry box's colour for a computer player's name.
inline constexpr int ComputerNameColour = 11;   // light cyan

// Invented names, made up for the game.
inline constexpr std::string_view ComputerNames[] = {"Zorbel", "Minxa", "Tobrik", "Quillo", "Pellam"};

// The first of the computer's names that no row before `row` has taken.
std::string_view ComputerSeatName(int row);
// Tab on row `row` may add a computer player: a person must remain among the
// rows marked in the entry (the command line may fill every seat).
bool MayAddComputerSeat(int row);
// An empty row may end the entry: not while every row so far is the
// computer's by Tab.
bool MayEndEntry(int row);
// The entry's hint line: what Tab does on an empty row, or on a computer's
// row of the given level (-1 for none).
std::string ComputerHint(int rowLevel = -1);

// The computer's levels as the entry names them, by game record value.
inline constexpr std::string_view LevelNames[] = {"easy", "normal", "hard"};
inline constexpr int LevelCount = 3;
// Where a computer's row shows its level: after the row's dots.
inline constexpr int LevelColumn = 46;
