// Which tokens can make the move a card offers. The analyses only mark tokens
// (1 = may not be chosen) and raise the "no token can" flags; they draw and
// move nothing, and the handlers clear the marks when the turn ends.
#include "rules/analysis.h"

#include "rules/board_paths.h"
#include "rules/game_state.h"

namespace {

constexpr int LastTrackPath = 60;

// An obstacle is an own token on the track: tokens in START and at HOME share
// their square with each other and never block.
bool OnTrack(const TokenRecord& token) { return token.inStart == 0 && token.atHome == 0; }

// Marks every token of the current player that would land on another of its
// own tokens after n squares forward. `ignored` is a token that never counts
// as an obstacle (0 for none).
template <typename Mark>
void MarkLandingOnOwnToken(int n, int ignored, Mark mark) {
    const int player = game.currentPlayer;
    for (int x = 1; x <= 4; ++x) {
        for (int y = 1; y <= 4; ++y) {
            if (y == x || y == ignored) continue;
            const TokenRecord& other = Token(player, y);
            if (OnTrack(other) && other.pathPosition == Token(player, x).pathPosition + n) {
                mark(Token(player, x)) = 1;
            }
        }
    }
}

bool CannotGoForward(const TokenRecord& token, int n) {
    return token.pathPosition == PathStart || token.pathPosition + n > PathHome ||
           token.pathPosition == PathHome;
}

template <typename Mark>
bool AllMarked(int player, Mark mark) {
    for (int t = 1; t <= 4; ++t) {
        if (mark(Token(player, t)) == 0) return false;
    }
    return true;
}

byte& BlockedMark(TokenRecord& token) { return token.blocked; }
byte& SplitMark(TokenRecord& token) { return token.splitBlocked; }

void AnalyseSplitPart(int ignored) {
    const int n = game.cardValue;
    MarkLandingOnOwnToken(n, ignored, SplitMark);
    for (int t = 1; t <= 4; ++t) {
        TokenRecord& token = Token(game.currentPlayer, t);
        if (CannotGoForward(token, n) || token.splitBlocked == 1) token.splitBlocked = 1;
    }
    if (AllMarked(game.currentPlayer, SplitMark)) game.noSplitPartMove = 1;
}

}  // namespace

void AnalyseForwardMove() {
    const int player = game.currentPlayer;
    const int n = game.cardValue;
    for (int t = 1; t <= 4; ++t) {
        Token(player, t).blocked = 0;
        Token(player, t).cannotMove = 0;
    }
    MarkLandingOnOwnToken(n, 0, BlockedMark);
    for (int t = 1; t <= 4; ++t) {
        TokenRecord& token = Token(player, t);
        if (CannotGoForward(token, n) || token.blocked == 1) {
            token.blocked = 1;
            token.cannotMove = 1;
        }
    }
    if (AllMarked(player, BlockedMark)) game.noTokenCanMove = 1;
    // The 11 may still exchange any token; cannotMove keeps the forward result.
    if (n == 11) {
        for (int t = 1; t <= 4; ++t) Token(player, t).blocked = 0;
    }
}

void AnalyseSplitFirstPart() { AnalyseSplitPart(0); }

// The first part's token will have left its square, and may even be where the
// second token lands: the split handler refuses equal landing squares itself.
void AnalyseSplitSecondPart() { AnalyseSplitPart(game.currentToken); }

void AnalyseBackwardMove() {
    const int player = game.currentPlayer;
    const int n = game.cardValue == 4 ? 4 : 1;   // the 10's one square back
    for (int t = 1; t <= 4; ++t) Token(player, t).blocked = 0;

    for (int x = 1; x <= 4; ++x) {
        TokenRecord& token = Token(player, x);
        const int from = token.pathPosition;
        for (int y = 1; y <= 4; ++y) {
            const TokenRecord& other = Token(player, y);
            if (y == x || !OnTrack(other)) continue;
            if (n == 4) {
                // Four back from 2, 3 or 4 crosses the diamond square onto 58..60.
                if (from >= 2 && from <= 4) {
                    if (other.pathPosition == from + 56) token.blocked = 1;
                } else if (from >= 6 && from <= 65) {
                    if (other.pathPosition == from - 4) token.blocked = 1;
                }
            } else if (other.pathPosition == from - 1) {
                token.blocked = 1;
            }
        }
        // A backward move may pass the own diamond square but never end there.
        const int diamondFrom = n == 4 ? 5 : 2;
        if (from == PathStart || from == PathHome || from == diamondFrom) token.blocked = 1;
    }
    if (AllMarked(player, BlockedMark)) game.noTokenCanMoveBack = 1;
}

void AnalyseExchange() {
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        for (int t = 1; t <= 4; ++t) Token(p, t).blocked = 0;
    }
    for (int p = 1; p <= game.numberOfPlayers; ++p) {
        for (int t = 1; t <= 4; ++t) {
            TokenRecord& token = Token(p, t);
            if (token.inStart == 1 || token.pathPosition > LastTrackPath) token.blocked = 1;
        }
    }
}

void AnalyseBump() {
    const int n = game.numberOfPlayers;
    for (int p = 1; p <= n; ++p) {
        if (p == game.currentPlayer) continue;
        for (int t = 1; t <= 4; ++t) {
            TokenRecord& token = Token(p, t);
            token.blocked = 0;
            if (token.inStart == 1 || token.pathPosition > LastTrackPath) token.blocked = 1;
        }
    }
    // The bumping token would take the chosen token's square: never its own
    // diamond square. Only a token that names a real opponent's token is tested.
    const int target = game.targetPlayer;
    const int chosen = game.enteredNumber;
    if (target >= 1 && target <= n && chosen >= 1 && chosen <= 4 &&
        Token(target, chosen).boardSquare == ConstantsOf(game.currentPlayer).diamondSquare) {
        Token(target, chosen).blocked = 1;
    }
    for (int p = 1; p <= n; ++p) {
        if (p == game.currentPlayer) continue;
        for (int t = 1; t <= 4; ++t) {
            if (Token(p, t).blocked == 0) return;
        }
    }
    game.noBumpTarget = 1;
}
