// The hard level's planning: every legal move weighed by what can follow it,
// over the cards still to come in this pass of the deck (their number, never
// their order), for the opponents in turn order and then for itself again.
// The search has a fixed budget of positions and samples, so it makes the
// same choice on every machine; its only chance is the generator it is given.
#pragma once

#include <random>
#include <vector>

#include "computer/moves.h"
#include "computer/strategy.h"

namespace computer {

// The moves a card allows a player in a position, found from the position
// alone (no game record): the same moves LegalMovesIn finds, except that
// opponents are never told apart by name. Appended to moves.
void MovesIn(const Position& position, int player, int cardValue, std::vector<Move>& moves);

// How many turns a token needs on average to reach HOME from a path position
// (1 START .. 66 HOME), with the whole deck's cards and the best use of each,
// a card it cannot use well going to another token at part of a turn's
// cost: a measure of distance that knows the short cuts (four back from just
// out of START, the slides) and the exact count at the end.
double TurnsToHome(int path);

// The worth of a position to player: the turns its tokens still need, less
// those of its opponents (the leader weighing most), less what its tokens
// stand to lose to the next player's cards.
double PlanEvaluate(const Position& position, int player, const CardCounts& cardsLeft);

// The moves ordered best first by the search. moves are the legal moves of
// player for the card in hand (of cardValue), in position; slide: tokens slide after an
// exchange or a bump.
std::vector<Move> PlanMoves(std::vector<Move> moves, const Position& position, int player, int cardValue,
                            const CardCounts& cardsLeft, bool slide, std::mt19937_64& random);

}  // namespace computer
