#include "computer/strategy.h"

#include <algorithm>
#include <numeric>

#include "computer/planner.h"
#include "rules/board_paths.h"
#include "rules/deck.h"
#include "rules/game_state.h"

namespace computer {
namespace {
// Weights found by playing the tournament: a token out of START, one at HOME,
// the share of a threatened token's worth counted as lost, and how much the
// leading opponent counts among several.
constexpr double OutOfStart = 20, AtHome = 140, RiskShare = 0.5, LeaderShare = 0.6;

// What a token is worth where it stands: its progress, and a step for having
// left START (only a 1, a 2 or the ZABRO card bring a token out). The safety
// zone's shelter is in the risk, which it does not bear.
double TokenWorth(int path) {
    if (path == PathStart) return 0;
    if (path == PathHome) return AtHome;
    return OutOfStart + (path == 0 ? 60 : path);
}

// The chance that the next card lets an opponent send a token on square
// `square` back to START, from the opponent's tokens and the cards left.
double ThreatFrom(const Position& position, int opponent, int square, const CardCounts& left, int total) {
    auto share = [&](int value) { return static_cast<double>(left[static_cast<std::size_t>(value)]) / total; };
    const int target = PathOnSquare(opponent, square);
    if (target < 2) return 0;   // its own diamond square: never landed on
    double chance = 0;
    int inStart = 0;
    for (int t = 1; t <= 4; ++t) {
        const int from = position.paths[opponent][t];
        if (from == PathStart) {
            ++inStart;
            continue;
        }
        if (from > 60) continue;
        const int ahead = target - from;
        switch (ahead) {
        case 1: chance += share(1); break;
        case 2: chance += share(2); break;
        case 3: chance += share(3); break;
        case 5: chance += share(5); break;
        case 7: chance += share(7); break;
        case 8: chance += share(8); break;
        case 10: chance += share(10); break;
        case 11: chance += share(11); break;
        case 12: chance += share(12); break;
        case -1: chance += share(10) * 0.5; break;
        case -4: chance += share(4); break;
        default: break;
        }
        if (ahead >= 1 && ahead <= 6) chance += share(7) * 0.4;   // a part of a split
    }
    if (inStart > 0) {
        if (target == 2) chance += share(1) + share(2);
        chance += share(13) * 0.3;   // the ZABRO card can reach any track square
    }
    return std::min(chance, 1.0);
}

// The slide whose start sweeps a square's tokens away, by square 1..60.
const std::array<const Slide*, 61>& SlidesCovering() {
    static const std::array<const Slide*, 61> covering = [] {
        std::array<const Slide*, 61> table{};
        for (int start = 1; start <= 60; ++start) {
            const Slide* slide = SlideStartingAt(start);
            if (slide == nullptr) continue;
            for (int k = 0, s = start; k < slide->steps; ++k, s = s == 60 ? 1 : s + 1) table[static_cast<std::size_t>(s)] = slide;
        }
        return table;
    }();
    return covering;
}

const Slide* SlideCovering(int square) { return SlidesCovering()[static_cast<std::size_t>(square)]; }

double RiskOf(const Position& position, int player, const CardCounts& left, int total) {
    double risk = 0;
    for (int t = 1; t <= 4; ++t) {
        const int path = position.paths[player][t];
        if (path < 2 || path > 60) continue;
        const int square = SquareOf(player, path);
        const Slide* slide = SlideCovering(square);
        double chance = 0;
        for (int q = 1; q <= position.players; ++q) {
            if (q == player) continue;
            chance += ThreatFrom(position, q, square, left, total);
            if (slide != nullptr && slide->owner != q && slide->start != square)
                chance += ThreatFrom(position, q, slide->start, left, total);
        }
        risk += std::min(chance, 1.0) * RiskShare * TokenWorth(path);
    }
    return risk;
}

double Standing(const Position& position, int player, const CardCounts& left, int total) {
    double worth = 0;
    int home = 0;
    for (int t = 1; t <= 4; ++t) {
        worth += TokenWorth(position.paths[player][t]);
        home += position.paths[player][t] == PathHome ? 1 : 0;
    }
    if (home == 4) worth += 1000;
    return worth - RiskOf(position, player, left, total);
}

double Progress(const Position& position, int player) {
    double worth = 0;
    for (int t = 1; t <= 4; ++t) worth += TokenWorth(position.paths[player][t]);
    return worth;
}

}  // namespace

// The worth of a position to player once the next player has answered it
// with the move best for itself, over every card it may draw; deeper, after
// the player's own best answer to that, over every card it may draw next.
// The best the player can expect from its own next card.
double BestNextCard(const Position& position, int player, const CardCounts& left, int total, bool slide) {
    double expected = 0;
    for (int value = 1; value <= 13; ++value) {
        const int count = left[static_cast<std::size_t>(value)];
        if (count == 0) continue;
        double best = Evaluate(position, player, left);
        bool any = false;
        for (const Move& move : LegalMovesIn(position, player, value)) {
            const double worth = Evaluate(After(position, player, move, slide), player, left);
            if (!any || worth > best) best = worth;
            any = true;
        }
        expected += best * count / total;
    }
    return expected;
}

double LookAhead(const Position& position, int player, const CardCounts& left, bool slide, bool deeper) {
    const int next = player % position.players + 1;
    const int total = std::max(1, std::accumulate(left.begin(), left.end(), 0));
    double expected = 0;
    for (int value = 1; value <= 13; ++value) {
        const int count = left[static_cast<std::size_t>(value)];
        if (count == 0) continue;
        double worth = Evaluate(position, player, left);
        double best = -1e18;
        Position bestReply = position;
        for (const Move& move : LegalMovesIn(position, next, value)) {
            const Position reply = After(position, next, move, slide);
            const double forThem = Evaluate(reply, next, left);
            if (forThem > best) {
                best = forThem;
                worth = Evaluate(reply, player, left);
                bestReply = reply;
            }
        }
        if (deeper) worth = BestNextCard(bestReply, player, left, total, slide);
        expected += worth * count / total;
    }
    return expected;
}

CardCounts CardsLeftInPass() {
    CardCounts left{};
    for (int i = 1; i <= DeckSize; ++i) ++left[static_cast<std::size_t>(CardValueOfIndex(i))];
    // Only the cards already drawn are counted off: the order of the rest is
    // never looked at.
    const int drawn = std::clamp<int>(game.cardsDrawn, 0, DeckSize);
    for (int i = 1; i <= drawn; ++i) {
        const int index = game.deckOrder[static_cast<std::size_t>(i)];
        if (index >= 1 && index <= DeckSize) --left[static_cast<std::size_t>(CardValueOfIndex(index))];
    }
    if (std::accumulate(left.begin(), left.end(), 0) == 0) {
        for (int i = 1; i <= DeckSize; ++i) ++left[static_cast<std::size_t>(CardValueOfIndex(i))];
    }
    return left;
}

double Evaluate(const Position& position, int player, const CardCounts& cardsLeft) {
    const int total = std::max(1, std::accumulate(cardsLeft.begin(), cardsLeft.end(), 0));
    const double own = Standing(position, player, cardsLeft, total);
    double best = -1e9, sum = 0;
    int opponents = 0;
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        const double standing = Standing(position, q, cardsLeft, total);
        best = std::max(best, standing);
        sum += standing;
        ++opponents;
    }
    if (opponents == 0) return own;
    return own - (LeaderShare * best + (1 - LeaderShare) * sum / opponents);
}

std::vector<Move> RankNormal(std::vector<Move> moves, const Position& now, int me, const CardCounts& left, bool slide) {
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < moves.size(); ++i)
        scored.emplace_back(-LookAhead(After(now, me, moves[i], slide), me, left, slide, false), i);
    std::stable_sort(scored.begin(), scored.end());
    // Between two players the next card after the answer is one's own:
    // the best few moves are weighed once more with it.
    if (now.players == 2) {
        const std::size_t top = std::min<std::size_t>(scored.size(), 4);
        for (std::size_t k = 0; k < top; ++k)
            scored[k].first = -LookAhead(After(now, me, moves[scored[k].second], slide), me, left, slide, true);
        std::stable_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(top));
    }
    std::vector<Move> ranked;
    for (const auto& [score, i] : scored) ranked.push_back(moves[i]);
    return ranked;
}

std::vector<Move> RankMoves(Level level, int cardValue, std::mt19937_64& random) {
    std::vector<Move> moves = LegalMoves(cardValue);
    if (moves.size() < 2) return moves;
    const int me = game.currentPlayer;
    const Position now = CurrentPosition();
    const bool slide = game.slideOnExchangeBump == 1;
    switch (level) {
    case Level::Random:
        std::shuffle(moves.begin(), moves.end(), random);
        break;
    case Level::Easy: {
        // Half the time the move that takes its own tokens furthest, else any.
        std::shuffle(moves.begin(), moves.end(), random);
        if (random() % 2 == 0) {
            std::stable_sort(moves.begin(), moves.end(), [&](const Move& a, const Move& b) {
                return Progress(After(now, me, a, slide), me) > Progress(After(now, me, b, slide), me);
            });
        }
        break;
    }
    case Level::Normal:
        moves = RankNormal(std::move(moves), now, me, CardsLeftInPass(), slide);
        break;
    case Level::Hard:
        moves = PlanMoves(std::move(moves), now, me, cardValue, CardsLeftInPass(), slide, random);
        break;
    }
    return moves;
}

}  // namespace computer
