/*
 * Lists the moves a card allows the current player and works out the position each one leads to.
 * The listing half sets the global game's card fields, runs the rules' own analyses and reads the
 * flags they leave on the tokens, so each public search first takes a snapshot that puts the game
 * back on return. LegalMovesIn loads a supposed position into those same globals and hands over to
 * LegalMoves. After works on a copied Position instead, moving tokens by path number and using
 * board squares to find who is bumped or swept by a slide.
 */
#include "computer/moves.h"

#include "rules/analysis.h"
#include "rules/board_paths.h"
#include "rules/game_state.h"

namespace computer {
namespace {

// What the analyses write, saved before and put back after them.
struct Saved {
    // Indexed by player number, so row 0 stays unused. All four players are kept even when fewer
    // play, and the flags the analyses set travel inside the token records.
    std::array<std::array<TokenRecord, 5>, 5> tokens;
    int16 cardValue, currentToken;
    byte noTokenCanMove, noTokenCanMoveBack, noSplitPartMove, noBumpTarget;

    // The snapshot must be a named local declared before the first change to the game, because its
    // destructor does the restoring at the end of the scope. Snapshots nest: the one in LegalMoves
    // goes back to the position LegalMovesIn loaded, and the outer one then goes back to the real
    // game. currentPlayer is not covered.
    Saved() {
        for (int p = 1; p <= 4; ++p) tokens[p] = Player(p).tokens;
        cardValue = game.cardValue;
        currentToken = game.currentToken;
        noTokenCanMove = game.noTokenCanMove;
        noTokenCanMoveBack = game.noTokenCanMoveBack;
        noSplitPartMove = game.noSplitPartMove;
        noBumpTarget = game.noBumpTarget;
    }
    ~Saved() {
        for (int p = 1; p <= 4; ++p) Player(p).tokens = tokens[p];
        game.cardValue = cardValue;
        game.currentToken = currentToken;
        game.noTokenCanMove = noTokenCanMove;
        game.noTokenCanMoveBack = noTokenCanMoveBack;
        game.noSplitPartMove = noSplitPartMove;
        game.noBumpTarget = noBumpTarget;
    }
};

int Me() { return game.currentPlayer; }
const TokenRecord& Own(int t) { return Token(Me(), t); }

// Paths 2 to 60 count here, which leaves out tokens in START, in HOME and on the last stretch from
// 61 on.
bool OnCommonTrack(int p, int t) { return Token(p, t).pathPosition > 1 && Token(p, t).pathPosition < 61; }

// Tokens in START are interchangeable, so the lowest number stands for them all; 0 means that none
// is left there.
int FirstInStart() {
    for (int t = 1; t <= 4; ++t)
        if (Own(t).inStart == 1) return t;
    return 0;
}

// The tokens the forward analysis leaves free for n squares.
std::vector<int> ForwardTokens(int n) {
    game.cardValue = static_cast<int16>(n);
    AnalyseForwardMove();
    std::vector<int> tokens;
    for (int t = 1; t <= 4; ++t) {
        const TokenRecord& token = Own(t);
        // For an 11 the flag to read is cannotMove, for other cards it is blocked. HOME needs no
        // more than the exact count: a token 3 squares short of it passes with a 3 but not with a
        // 5.
        const bool free = n == 11 ? token.cannotMove == 0 : token.blocked == 0;
        if (free && token.inStart == 0 && token.atHome == 0 && token.pathPosition + n <= PathHome)
            tokens.push_back(t);
    }
    return tokens;
}

// Only blocked is tested here, so tokens in START or HOME are left out only if the analysis marks
// them.
std::vector<int> BackwardTokens(int card) {
    game.cardValue = static_cast<int16>(card);
    AnalyseBackwardMove();
    std::vector<int> tokens;
    for (int t = 1; t <= 4; ++t)
        if (Own(t).blocked == 0) tokens.push_back(t);
    return tokens;
}

// A token leaving START lands on path 2, so an own token already there rules the move out. At most
// one Start move is added.
void AddStarts(std::vector<Move>& moves) {
    bool exitTaken = false;
    for (int t = 1; t <= 4; ++t) exitTaken = exitTaken || Own(t).pathPosition == 2;
    if (const int t = FirstInStart(); t != 0 && !exitTaken) moves.push_back({MoveKind::Start, t, 1});
}

void AddForward(std::vector<Move>& moves, int n) {
    for (int t : ForwardTokens(n)) moves.push_back({MoveKind::Forward, t, n});
}

// The card and the distance are separate because a 10 is analysed as a 10 but moves the token back
// only 1.
void AddBackward(std::vector<Move>& moves, int card, int n) {
    for (int t : BackwardTokens(card)) moves.push_back({MoveKind::Backward, t, n});
}

// Gives the tokens that can take one part of a split 7; ignored is 0 for the first part, or the
// token that took it for the second. The old marks are cleared so that they cannot leak from one
// call into the next. The first token is not moved in between, so clashes between the two parts
// are left to SplitRefused.
std::vector<int> SplitCandidates(int spaces, int ignored) {
    for (int t = 1; t <= 4; ++t) Token(Me(), t).splitBlocked = 0;
    game.cardValue = static_cast<int16>(spaces);
    game.currentToken = static_cast<int16>(ignored);
    if (ignored == 0) AnalyseSplitFirstPart(); else AnalyseSplitSecondPart();
    std::vector<int> tokens;
    for (int t = 1; t <= 4; ++t)
        if (t != ignored && Own(t).splitBlocked == 0) tokens.push_back(t);
    return tokens;
}

bool SplitRefused(int first, int a, int second, int b) {
    return SplitPartsRefused(Own(first).pathPosition + a, Own(second).pathPosition, b);
}

}  // namespace

// All three arguments are in one player's path numbers, and each range is the first and last path
// of a slide. With a first part landing on 14 the token rests on 17: a second token starting on 14
// to 17 is refused since the slide would sweep it, and one from 11 is refused with b = 3, ending
// on 14, or with b = 6, ending on 17.
bool SplitPartsRefused(int landing, int from, int b) {
    constexpr int SlideRanges[][2] = {{14, 17}, {22, 26}, {29, 32}, {37, 41}, {44, 47}, {52, 56}};
    int rest = landing;
    for (const auto& range : SlideRanges) {
        if (landing != range[0]) continue;
        rest = range[1];
        if (from >= range[0] && from <= range[1]) return true;
    }
    // Landings of HOME or beyond are never compared; the second part may
    // meet the first token where it lands or where its slide carries it.
    const int end = from + b;
    if (landing >= PathHome || end >= PathHome) return false;
    return end == landing || end == rest;
}

namespace {

void AddSplits(std::vector<Move>& moves) {
    int onBoard = 0;
    for (int t = 1; t <= 4; ++t) onBoard += Own(t).inStart == 0 && Own(t).atHome == 0 ? 1 : 0;
    if (onBoard < 2) return;
    // Each division is tried in both orders, 3 then 4 as well as 4 then 3, because the first part
    // is played out, slide included, before the second. The loops run over returned lists, so the
    // inner analysis may overwrite splitBlocked without disturbing the outer loop.
    for (int a = 1; a <= 6; ++a)
        for (int first : SplitCandidates(a, 0))
            for (int second : SplitCandidates(7 - a, first))
                if (!SplitRefused(first, a, second, 7 - a))
                    moves.push_back({MoveKind::Split, first, a, second, 7 - a});
}

// With three or four players the opponent is named; a typed name finds the
// last offered opponent of that name, so a twin earlier in the order cannot
// be reached.
bool Nameable(int target, bool (*offered)(int)) {
    if (game.numberOfPlayers == 2) return true;
    // If players 1 and 3 are both called Ann and both are offered, player 2 can reach only player
    // 3. If player 3 is not offered, the name finds player 1.
    for (int q = target + 1; q <= game.numberOfPlayers; ++q)
        if (q != Me() && offered(q) && Player(q).displayName == Player(target).displayName) return false;
    return true;
}

bool HasTrackToken(int q) {
    for (int t = 1; t <= 4; ++t)
        if (Token(q, t).inStart == 0 && Token(q, t).pathPosition < 61 && Token(q, t).blocked == 0) return true;
    return false;
}

// Each token takes the other's square, so a pair is dropped when either would end on its own
// player's diamond square. LegalMoves adds the forward moves first, so the blocked flags read here
// are those left after the analysis for the 11.
void AddExchanges(std::vector<Move>& moves) {
    const int myDiamond = ConstantsOf(Me()).diamondSquare;
    for (int q = 1; q <= game.numberOfPlayers; ++q) {
        if (q == Me() || !Nameable(q, HasTrackToken)) continue;
        for (int u = 1; u <= 4; ++u) {
            const TokenRecord& other = Token(q, u);
            if (!OnCommonTrack(q, u) || other.blocked == 1 || other.boardSquare == myDiamond) continue;
            for (int t = 1; t <= 4; ++t) {
                if (!OnCommonTrack(Me(), t) || Own(t).boardSquare == ConstantsOf(q).diamondSquare) continue;
                moves.push_back({MoveKind::Exchange, t, 0, 0, 0, q, u});
            }
        }
    }
}

// No analysis runs for this card, so the blocked flags are read as the caller left them;
// LegalMovesIn sets them to 0.
void AddBumps(std::vector<Move>& moves) {
    const int own = FirstInStart();
    if (own == 0) return;
    const int myDiamond = ConstantsOf(Me()).diamondSquare;
    for (int q = 1; q <= game.numberOfPlayers; ++q) {
        if (q == Me() || !Nameable(q, HasTrackToken)) continue;
        for (int u = 1; u <= 4; ++u) {
            const TokenRecord& other = Token(q, u);
            if (other.inStart == 1 || other.pathPosition > 60 || other.blocked == 1 ||
                other.boardSquare == myDiamond)
                continue;
            moves.push_back({MoveKind::Bump, own, 0, 0, 0, q, u});
        }
    }
}

// Sends every token of another player on the square back to START.
void BumpOn(Position& position, int player, int square) {
    for (int p = 1; p <= position.players; ++p)
        for (int t = 1; t <= 4; ++t)
            if (p != player && SquareOf(p, position.paths[p][t]) == square) position.paths[p][t] = PathStart;
}

// A token that comes to rest on the start of another colour's slide slides to
// its end; every other token on the slide, its end included, goes back to
// START.
void SlideIfOnSlideStart(Position& position, int player, int token) {
    int& path = position.paths[player][token];
    if (path < 2 || path > 60) return;
    const Slide* slide = SlideStartingAt(SquareOf(player, path));
    if (slide == nullptr || slide->owner == player) return;
    int square = slide->start;
    // The sweep also takes the player's own tokens, which BumpOn spares. Squares wrap after 60, so
    // a slide of 4 steps from 58 would cover 58, 59, 60, 1 and 2.
    for (int k = 0; k <= slide->steps; ++k) {
        for (int p = 1; p <= position.players; ++p)
            for (int t = 1; t <= 4; ++t)
                if (!(p == player && t == token) && SquareOf(p, position.paths[p][t]) == square)
                    position.paths[p][t] = PathStart;
        square = square == 60 ? 1 : square + 1;
    }
    path += slide->steps;
}

// Paths beyond 60 are private to the player, so landing there bumps nobody.
void Land(Position& position, int player, int token) {
    const int path = position.paths[player][token];
    if (path >= 2 && path <= 60) BumpOn(position, player, SquareOf(player, path));
    SlideIfOnSlideStart(position, player, token);
}

}  // namespace

int SquareOf(int player, int path) { return BoardSquareOfPath(player, path); }

// The same square has a different path number for each player. The remainder is taken twice
// because it can be negative in C++: square 10 with an offset of -15 gives -6, then 54, and so
// path 55. A result of 1 is returned as 0.
int PathOnSquare(int player, int square) {
    const int offset = ConstantsOf(player).offset;
    const int position = ((square - 1 + offset) % 60 + 60) % 60 + 1;
    return position == 1 ? 0 : position;
}

Position CurrentPosition() {
    Position position;
    position.players = game.numberOfPlayers;
    for (int p = 1; p <= position.players; ++p)
        for (int t = 1; t <= 4; ++t) position.paths[p][t] = Token(p, t).pathPosition;
    return position;
}

// An empty list means that the card gives no move, which is also the answer for values without a
// case.
std::vector<Move> LegalMoves(int cardValue) {
    const Saved saved;
    std::vector<Move> moves;
    bool allInStart = true;
    for (int t = 1; t <= 4; ++t) allInStart = allInStart && Own(t).inStart == 1;
    switch (cardValue) {
    case 1:
    case 2:
        AddStarts(moves);
        if (!allInStart) AddForward(moves, cardValue);
        break;
    case 3:
    case 5:
    case 8:
    case 12:
        AddForward(moves, cardValue);
        break;
    case 4:
        AddBackward(moves, 4, 4);
        break;
    case 7:
        AddForward(moves, 7);
        AddSplits(moves);
        break;
    case 10:
        AddForward(moves, 10);
        AddBackward(moves, 10, 1);
        break;
    case 11: {
        AddForward(moves, 11);
        bool own = false, other = false;
        for (int q = 1; q <= game.numberOfPlayers; ++q)
            for (int t = 1; t <= 4; ++t) (q == Me() ? own : other) |= OnCommonTrack(q, t);
        if (own && other) AddExchanges(moves);
        break;
    }
    case 13:
        AddBumps(moves);
        break;
    default:
        break;
    }
    return moves;
}

// Looks for a way a split can get stuck. A first part that no token can play is returned with
// token 0, and this is checked for all six sizes before the second loop looks for a first part
// that leaves no token for the rest.
SplitWayOut FindSplitWayOut() {
    const Saved saved;
    for (int a = 1; a <= 6; ++a)
        if (SplitCandidates(a, 0).empty()) return {a, 0};
    for (int a = 1; a <= 6; ++a)
        for (int first : SplitCandidates(a, 0))
            if (SplitCandidates(7 - a, first).empty()) return {a, first};
    return {};
}

// The position must have as many players as the running game, since the exchange and bump lists
// loop to game.numberOfPlayers and compare the game's own names.
std::vector<Move> LegalMovesIn(const Position& position, int player, int cardValue) {
    const Saved saved;
    const int16 ownPlayer = game.currentPlayer;
    for (int p = 1; p <= position.players; ++p)
        for (int t = 1; t <= 4; ++t) {
            TokenRecord& token = Token(p, t);
            const int path = position.paths[p][t];
            token.pathPosition = static_cast<int16>(path);
            token.boardSquare = static_cast<int16>(SquareOf(p, path));
            token.inStart = path == PathStart ? 1 : 0;
            token.atHome = path == PathHome ? 1 : 0;
            token.blocked = token.cannotMove = token.splitBlocked = 0;
        }
    // Saved does not hold currentPlayer, so it is set and put back by hand around the call.
    game.currentPlayer = static_cast<int16>(player);
    std::vector<Move> moves = LegalMoves(cardValue);
    game.currentPlayer = ownPlayer;
    return moves;
}

// Plays the move as given without checking that it is legal, and leaves the running game alone.
Position After(const Position& before, int player, const Move& move, bool slideAfterExchangeOrBump) {
    Position position = before;
    auto& paths = position.paths;
    switch (move.kind) {
    case MoveKind::Start:
        paths[player][move.token] = 2;
        Land(position, player, move.token);
        break;
    case MoveKind::Forward:
        paths[player][move.token] += move.steps;
        Land(position, player, move.token);
        break;
    case MoveKind::Backward: {
        int& path = paths[player][move.token];
        // Four back from 2, 3 or 4 passes the diamond square onto 58..60.
        path = move.steps == 4 && path >= 2 && path <= 4 ? path - 5 + 61 : path - move.steps;
        Land(position, player, move.token);
        break;
    }
    case MoveKind::Split:
        paths[player][move.token] += move.steps;
        Land(position, player, move.token);
        // The first token has already landed and slid. SplitPartsRefused keeps out splits where
        // that slide would have swept this token back to START.
        paths[player][move.token2] += move.steps2;
        Land(position, player, move.token2);
        break;
    case MoveKind::Exchange: {
        // Both squares are read before either path is written, as the first write would lose the
        // square the other token needs.
        const int own = SquareOf(player, paths[player][move.token]);
        const int other = SquareOf(move.targetPlayer, paths[move.targetPlayer][move.targetToken]);
        paths[player][move.token] = PathOnSquare(player, other);
        paths[move.targetPlayer][move.targetToken] = PathOnSquare(move.targetPlayer, own);
        if (slideAfterExchangeOrBump) {
            SlideIfOnSlideStart(position, player, move.token);
            SlideIfOnSlideStart(position, move.targetPlayer, move.targetToken);
        }
        break;
    }
    case MoveKind::Bump: {
        // The square must be taken before the target goes to START, which overwrites the path it
        // comes from.
        const int square = SquareOf(move.targetPlayer, paths[move.targetPlayer][move.targetToken]);
        paths[move.targetPlayer][move.targetToken] = PathStart;
        paths[player][move.token] = PathOnSquare(player, square);
        if (slideAfterExchangeOrBump) SlideIfOnSlideStart(position, player, move.token);
        break;
    }
    }
    return position;
}

}  // namespace computer
