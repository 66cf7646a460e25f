// The computer at the keyboard: for every seat the game record marks as the
// computer's, it answers each question with the keys a person would press,
// through the keyboard's supplier, so every screen, refusal and tone is the
// game's own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "computer/strategy.h"
#include "platform/key_supplier.h"

namespace computer {

struct Settings {
    std::uint64_t seed = 0;          // the only source of the levels' chance
    double pauseMs = 0;              // before each key; 0 in headless runs
    double fastPauseMs = 0;          // the same in fast mode
    // A level for a seat, instead of the one the game record names.
    std::array<std::optional<Level>, 5> seatLevels{};
    // A player of one's own for a seat (the tournament's): the legal moves
    // for the card in hand, best first, instead of a level's.
    std::array<std::function<std::vector<Move>(int cardValue)>, 5> seatRankers{};
    // Told of every key the computer types (the soaks count what follows).
    std::function<void(char)> typed;
    // A seat PlaySeat gives the computer is a person's who is away (an
    // online table's takeover): the computer leaves the quit question and
    // the instructions as that person would to play on, instead of waiting
    // for them there.
    bool leavesPersonScreens = false;
};

void Install(const Settings& settings);
// The game's seed, once it is known (a journaled game's), as the seed of the
// computer's chance.
void SetSeed(std::uint64_t seed);
void Uninstall();
// The computer plays this seat too (or no longer), whatever the game record
// says: a seat whose person has left an online table.
void PlaySeat(int seat, bool on);
// The computer's keys for one seat, to be typed by whoever holds it instead
// of through the keyboard's supplier: an online client playing its own seat.
platform::KeySupplier SupplierFor(const Settings& settings, int seat);

}  // namespace computer
