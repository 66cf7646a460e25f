// Choosing a move: "hard" plans ahead over the cards still to come (see
// planner.h); "normal" weighs every legal move by the position it leads to;
// "easy" picks at random with a leaning to progress; "random" (for the
// tournament) picks any legal move.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "computer/moves.h"

namespace computer {

enum class Level { Random, Easy, Normal, Hard };

// How many cards of each value (1..13) are still to come in this pass of the
// deck: everything anyone at the table could count from the cards shown.
using CardCounts = std::array<int, 14>;
CardCounts CardsLeftInPass();

// The worth of a position to player: its own progress, less the risk to its
// tokens, less its opponents' (the leader weighing most).
double Evaluate(const Position& position, int player, const CardCounts& cardsLeft);

// Evaluate after the next player's best answer, over the cards it may draw.
double LookAhead(const Position& position, int player, const CardCounts& cardsLeft, bool slide, bool deeper);

// The normal level's order of a player's legal moves in a position, with the
// cards left in the pass as it counts them.
std::vector<Move> RankNormal(std::vector<Move> moves, const Position& position, int player, const CardCounts& cardsLeft,
                             bool slide);

// The legal moves ordered best first for the level (random levels shuffle
// with the given source; never the game's own).
std::vector<Move> RankMoves(Level level, int cardValue, std::mt19937_64& random);

}  // namespace computer
