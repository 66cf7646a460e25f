// The moves a drawn card allows, found with the game's own analyses, and the
// position each one leads to. A position is every token's path position;
// nothing here draws, waits or touches the deck.
#pragma once

#include <array>
#include <vector>

namespace computer {

enum class MoveKind { Start, Forward, Backward, Split, Exchange, Bump };

struct Move {
    MoveKind kind = MoveKind::Forward;
    int token = 0;    // the moving (own) token
    int steps = 0;    // Forward and Backward; the first part of a Split
    int token2 = 0;   // Split: the second token
    int steps2 = 0;   // Split: the second part
    int targetPlayer = 0, targetToken = 0;   // Exchange and Bump
};

// paths[player][token], 1..4 each: 1 START, 2..60 the track, 61..65 the
// safety zone, 66 HOME.
struct Position {
    int players = 0;
    std::array<std::array<int, 5>, 5> paths{};
};

Position CurrentPosition();

// The split handler's own refusals, from where the first part lands and where
// the second token stands before its b spaces: both tokens ending on one
// square, or the first part's slide sweeping the second token away.
bool SplitPartsRefused(int landing, int from, int b);

// Every move the card of value cardValue allows the current player now, as the
// prompts would accept it. Tokens in START are alike: one stands for all. The
// game record is left as it was found.
std::vector<Move> LegalMoves(int cardValue);

// The same for any player in any position: the position is written into the
// game record for the analyses, and the record is put back afterwards.
std::vector<Move> LegalMovesIn(const Position& position, int player, int cardValue);

// A seven the current player must split with no split that works: the
// spaces, and the first token for them, that lead straight to the game's
// "Problem with your last input" and so to the forfeit, with no refused
// key. firstToken 0: no token takes those spaces; spaces 0: there is no such
// way.
struct SplitWayOut {
    int spaces = 0;
    int firstToken = 0;
};
SplitWayOut FindSplitWayOut();

// The position after the current player makes the move.
Position After(const Position& position, int player, const Move& move, bool slideAfterExchangeOrBump);

// The board square of a path position (500 START).
int SquareOf(int player, int path);
// The path position a player's token would have on a track square (0 on its
// own diamond square).
int PathOnSquare(int player, int square);

}  // namespace computer
