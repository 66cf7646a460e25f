#include "computer/planner.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "rules/board_paths.h"

namespace computer {
namespace {

constexpr int CardValues[] = {1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13};
constexpr int Forward[] = {1, 2, 3, 5, 7, 8, 10, 11, 12};

bool OnTrack(int path) { return path != PathStart && path != PathHome; }        // START and HOME never block
bool OnCommonTrack(int path) { return path > PathStart && path <= 60; }

// An own token (other than `ignored`) already on the path position.
bool OwnTokenOn(const Position& position, int player, int path, int ignored) {
    for (int t = 1; t <= 4; ++t)
        if (t != ignored && OnTrack(position.paths[player][t]) && position.paths[player][t] == path) return true;
    return false;
}

bool CanGoForward(const Position& position, int player, int token, int n) {
    const int path = position.paths[player][token];
    return OnTrack(path) && path + n <= PathHome && !OwnTokenOn(position, player, path + n, token);
}

int FirstInStart(const Position& position, int player) {
    for (int t = 1; t <= 4; ++t)
        if (position.paths[player][t] == PathStart) return t;
    return 0;
}

void AddForward(const Position& position, int player, int n, std::vector<Move>& moves) {
    for (int t = 1; t <= 4; ++t)
        if (CanGoForward(position, player, t, n)) moves.push_back({MoveKind::Forward, t, n});
}

void AddBackward(const Position& position, int player, int n, std::vector<Move>& moves) {
    for (int t = 1; t <= 4; ++t) {
        const int from = position.paths[player][t];
        const int diamondFrom = n == 4 ? 5 : 2;
        if (from == PathStart || from == PathHome || from == diamondFrom) continue;
        const int to = n == 4 && from >= 2 && from <= 4 ? from + 56 : from - n;
        if (OwnTokenOn(position, player, to, t)) continue;
        moves.push_back({MoveKind::Backward, t, n});
    }
}

// The split's own refusals, in the mover's path positions.
bool SplitRefused(const Position& position, int player, int first, int a, int second, int b) {
    return SplitPartsRefused(position.paths[player][first] + a, position.paths[player][second], b);
}

void AddSplits(const Position& position, int player, std::vector<Move>& moves) {
    int onBoard = 0;
    for (int t = 1; t <= 4; ++t) onBoard += OnTrack(position.paths[player][t]) ? 1 : 0;
    if (onBoard < 2) return;
    for (int a = 1; a <= 6; ++a)
        for (int first = 1; first <= 4; ++first) {
            if (!CanGoForward(position, player, first, a)) continue;
            for (int second = 1; second <= 4; ++second) {
                if (second == first) continue;
                // The second part: the first token no longer stands in the way.
                const int path = position.paths[player][second];
                if (!OnTrack(path) || path + 7 - a > PathHome) continue;
                bool blocked = false;
                for (int t = 1; t <= 4; ++t)
                    blocked = blocked || (t != second && t != first && OnTrack(position.paths[player][t]) &&
                                          position.paths[player][t] == path + 7 - a);
                if (blocked || SplitRefused(position, player, first, a, second, 7 - a)) continue;
                moves.push_back({MoveKind::Split, first, a, second, 7 - a});
            }
        }
}

void AddExchanges(const Position& position, int player, std::vector<Move>& moves) {
    const int myDiamond = ConstantsOf(player).diamondSquare;
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        for (int u = 1; u <= 4; ++u) {
            const int other = position.paths[q][u];
            if (!OnCommonTrack(other) || SquareOf(q, other) == myDiamond) continue;
            for (int t = 1; t <= 4; ++t) {
                const int own = position.paths[player][t];
                if (!OnCommonTrack(own) || SquareOf(player, own) == ConstantsOf(q).diamondSquare) continue;
                moves.push_back({MoveKind::Exchange, t, 0, 0, 0, q, u});
            }
        }
    }
}

void AddBumps(const Position& position, int player, std::vector<Move>& moves) {
    const int own = FirstInStart(position, player);
    if (own == 0) return;
    const int myDiamond = ConstantsOf(player).diamondSquare;
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        for (int u = 1; u <= 4; ++u) {
            const int other = position.paths[q][u];
            if (!OnCommonTrack(other) || SquareOf(q, other) == myDiamond) continue;
            moves.push_back({MoveKind::Bump, own, 0, 0, 0, q, u});
        }
    }
}

// --- The distance of a lone token ------------------------------------------

int TotalOf(const CardCounts& counts) { return std::accumulate(counts.begin(), counts.end(), 0); }

CardCounts FullDeck() {
    CardCounts counts{};
    for (int value : CardValues) counts[static_cast<std::size_t>(value)] = value == 1 ? 5 : 4;
    return counts;
}

// Where a token that lands on a path position comes to rest: the end of
// another colour's slide, or where it landed. The slides lie alike on every
// player's path, so player 1's stand for all.
int RestingPlace(int path) {
    if (path < 2 || path > 60) return path;
    const Slide* slide = SlideStartingAt(SquareOf(1, path));
    return slide != nullptr && slide->owner != 1 ? path + slide->steps : path;
}

// A card left to another token is not lost: it moves that token instead.
// What the wait still costs, as a share of a turn, was found by playing the
// hard level against the normal one (0 makes every token as good as home, 1
// prices waiting as if the token were alone).
constexpr double WaitingCost = 0.5;

// The turns by path position: each card drawn is used for the token where it
// helps most, or left to another token.
std::array<double, 67> ComputeTurnsToHome() {
    const CardCounts deck = FullDeck();
    const double total = TotalOf(deck);
    std::array<double, 67> turns{};
    for (int round = 0; round < 400; ++round) {
        double trackMean = 0;
        for (int p = 2; p <= 60; ++p) trackMean += turns[static_cast<std::size_t>(p)];
        trackMean /= 59;
        std::array<double, 67> next{};
        for (int p = 1; p < PathHome; ++p) {
            double expected = 0;
            for (int value : CardValues) {
                const double share = deck[static_cast<std::size_t>(value)] / total;
                // A 2 draws again: it costs no turn of its own.
                const double cost = value == 2 ? 0 : 1;
                double best = turns[static_cast<std::size_t>(p)] + WaitingCost - 1;   // left to another token
                auto consider = [&](double worth) { best = std::min(best, worth); };
                if (p == PathStart) {
                    if (value == 1 || value == 2) consider(turns[2]);
                    if (value == 13) consider(trackMean);   // onto some opponent's square
                } else {
                    for (int n : Forward)
                        if (n == value && p + n <= PathHome) consider(turns[static_cast<std::size_t>(RestingPlace(p + n))]);
                    if (value == 4 && p != 5) consider(turns[static_cast<std::size_t>(RestingPlace(p <= 4 ? p + 56 : p - 4))]);
                    if (value == 10 && p != 2) consider(turns[static_cast<std::size_t>(RestingPlace(p - 1))]);
                }
                expected += share * (cost + best);
            }
            next[static_cast<std::size_t>(p)] = expected;
        }
        next[PathHome] = 0;
        turns = next;
    }
    return turns;
}

// --- The evaluation ---------------------------------------------------------

// Weights tried in games against the normal level: the share of a
// threatened token's loss counted, the leading opponent's weight among
// several, and a win.
constexpr double RiskShare = 0.8, LeaderShare = 0.6, Won = 1000;

// The slide, if any, whose start sweeps a track square (1..60).
const Slide* SweepingSlide(int square) {
    static const std::array<const Slide*, 61> table = [] {
        std::array<const Slide*, 61> covering{};
        for (int start = 1; start <= 60; ++start) {
            const Slide* slide = SlideStartingAt(start);
            if (slide == nullptr) continue;
            for (int k = 0, s = start; k <= slide->steps; ++k, s = s == 60 ? 1 : s + 1)
                if (s != start) covering[static_cast<std::size_t>(s)] = slide;
        }
        return covering;
    }();
    return table[static_cast<std::size_t>(square)];
}

// The cards (by value) with which player q could land on a track square.
void CardsHitting(const Position& position, int q, int square, std::array<double, 14>& hits) {
    const int target = PathOnSquare(q, square);
    if (target < 2) return;   // its own diamond square: never landed on
    bool inStart = false;
    for (int t = 1; t <= 4; ++t) {
        const int from = position.paths[q][t];
        if (from == PathStart) {
            inStart = true;
            continue;
        }
        if (from > 60) continue;
        const int ahead = target - from;
        for (int n : Forward)
            if (ahead == n) hits[static_cast<std::size_t>(n)] = 1;
        if (ahead == -4) hits[4] = 1;
        if (ahead == -1) hits[10] = std::max(hits[10], 0.5);
        if (ahead >= 1 && ahead <= 6) hits[7] = std::max(hits[7], 0.5);   // a part of a split
    }
    if (inStart) {
        if (target == 2) hits[1] = hits[2] = 1;
        hits[13] = std::max(hits[13], 0.4);
    }
}

double ChanceBumped(const Position& position, int player, int path, const CardCounts& left, double total) {
    const int square = SquareOf(player, path);
    double chance = 0;
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        std::array<double, 14> hits{};
        CardsHitting(position, q, square, hits);
        if (const Slide* slide = SweepingSlide(square); slide != nullptr && slide->owner != q)
            CardsHitting(position, q, slide->start, hits);
        for (int value : CardValues) chance += hits[static_cast<std::size_t>(value)] * left[static_cast<std::size_t>(value)] / total;
    }
    return std::min(chance, 1.0);
}

double Standing(const Position& position, int player, const CardCounts& left, double total) {
    double worth = 0;
    int home = 0;
    for (int t = 1; t <= 4; ++t) {
        const int path = position.paths[player][t];
        worth -= TurnsToHome(path);
        home += path == PathHome ? 1 : 0;
        if (path >= 2 && path <= 60)
            worth -= RiskShare * ChanceBumped(position, player, path, left, total) *
                     (TurnsToHome(PathStart) - TurnsToHome(path));
    }
    return home == 4 ? worth + Won : worth;
}

// --- The search ---------------------------------------------------------------

struct Search {
    int me;
    bool slide;
    std::vector<std::vector<Move>> scratch = std::vector<std::vector<Move>>(8);

    std::vector<Move>& MovesAt(int depth, const Position& position, int player, int value) {
        std::vector<Move>& moves = scratch[static_cast<std::size_t>(depth)];
        moves.clear();
        MovesIn(position, player, value, moves);
        return moves;
    }

    // The position after player's best move for itself with the card, by its
    // own evaluation (the position itself when it cannot move).
    Position Greedy(const Position& position, int player, int value, const CardCounts& left, int depth) {
        Position best = position;
        double bestWorth = -1e18;
        for (const Move& move : MovesAt(depth, position, player, value)) {
            const Position after = After(position, player, move, slide);
            const double worth = Evaluate(after, player, left);
            if (worth > bestWorth) bestWorth = worth, best = after;
        }
        return best;
    }

    // The worth to me of my next card: the best move for each value drawn.
    double MyNextCard(const Position& position, const CardCounts& left) {
        const CardCounts counts = TotalOf(left) > 0 ? left : FullDeck();
        const double total = TotalOf(counts);
        double expected = 0;
        for (int value : CardValues) {
            const int count = counts[static_cast<std::size_t>(value)];
            if (count == 0) continue;
            CardCounts after = counts;
            --after[static_cast<std::size_t>(value)];
            double best = Evaluate(position, me, after);
            bool any = false;
            for (const Move& move : MovesAt(1, position, me, value)) {
                const double worth = Evaluate(After(position, me, move, slide), me, after);
                if (!any || worth > best) best = worth;
                any = true;
            }
            expected += best * count / total;
        }
        return expected;
    }

    // Two players: the opponent's card, every value, its best answer (a 2
    // draws once more), then my next card.
    double ExpectOpponent(const Position& position, const CardCounts& left) {
        const int next = me % position.players + 1;
        const CardCounts counts = TotalOf(left) > 0 ? left : FullDeck();
        const double total = TotalOf(counts);
        double expected = 0;
        for (int value : CardValues) {
            const int count = counts[static_cast<std::size_t>(value)];
            if (count == 0) continue;
            CardCounts after = counts;
            --after[static_cast<std::size_t>(value)];
            Position answered = Greedy(position, next, value, after, 2);
            double worth;
            if (value == 2) {
                // It draws again before my turn.
                const CardCounts again = TotalOf(after) > 0 ? after : FullDeck();
                const double againTotal = TotalOf(again);
                worth = 0;
                for (int second : CardValues) {
                    const int n = again[static_cast<std::size_t>(second)];
                    if (n == 0) continue;
                    CardCounts rest = again;
                    --rest[static_cast<std::size_t>(second)];
                    worth += Evaluate(Greedy(answered, next, second, rest, 3), me, rest) * n / againTotal;
                }
            } else {
                worth = MyNextCard(answered, after);
            }
            expected += worth * count / total;
        }
        return expected;
    }

    // Three or four players: one sample of the opponents' cards in turn
    // order, each opponent's best answer, then my next card.
    double SampleOpponents(const Position& position, const CardCounts& left, const std::vector<int>& cards) {
        Position now = position;
        CardCounts counts = left;
        int q = me;
        for (int value : cards) {
            q = q % position.players + 1;
            if (TotalOf(counts) == 0) counts = FullDeck();
            --counts[static_cast<std::size_t>(value)];
            now = Greedy(now, q, value, counts, 2);
        }
        return MyNextCard(now, counts);
    }

    double Evaluate(const Position& position, int player, const CardCounts& left) {
        ++evaluations;
        return PlanEvaluate(position, player, left);
    }

    long evaluations = 0;
};

// The budget, in positions evaluated, so that the same choice comes out on
// every machine: at most the best few moves at first sight are searched, and
// with three or four players up to so many samples of the opponents' cards,
// at least a few, as many rounds of them as the positions allow. Two players:
// as many of the best moves as the positions allow, at least two.
constexpr std::size_t Searched = 8;
constexpr int Samples = 24, FewestSamples = 4;
constexpr long EvaluationBudget = 15000;

// The cards of the opponents' next turns, drawn from those left.
std::vector<int> DrawSample(const CardCounts& left, int opponents, std::mt19937_64& random) {
    CardCounts counts = left;
    std::vector<int> cards;
    for (int k = 0; k < opponents; ++k) {
        if (TotalOf(counts) == 0) counts = FullDeck();
        int pick = static_cast<int>(random() % static_cast<std::uint64_t>(TotalOf(counts)));
        int value = 1;
        for (; value <= 13; ++value) {
            pick -= counts[static_cast<std::size_t>(value)];
            if (pick < 0) break;
        }
        --counts[static_cast<std::size_t>(value)];
        cards.push_back(value);
    }
    return cards;
}

}  // namespace

void MovesIn(const Position& position, int player, int cardValue, std::vector<Move>& moves) {
    bool allInStart = true;
    for (int t = 1; t <= 4; ++t) allInStart = allInStart && position.paths[player][t] == PathStart;
    switch (cardValue) {
    case 1:
    case 2:
        if (const int t = FirstInStart(position, player); t != 0 && !OwnTokenOn(position, player, 2, 0))
            moves.push_back({MoveKind::Start, t, 1});
        if (!allInStart) AddForward(position, player, cardValue, moves);
        break;
    case 3:
    case 5:
    case 8:
    case 12: AddForward(position, player, cardValue, moves); break;
    case 4: AddBackward(position, player, 4, moves); break;
    case 7:
        AddForward(position, player, 7, moves);
        AddSplits(position, player, moves);
        break;
    case 10:
        AddForward(position, player, 10, moves);
        AddBackward(position, player, 1, moves);
        break;
    case 11: AddForward(position, player, 11, moves); AddExchanges(position, player, moves); break;
    case 13: AddBumps(position, player, moves); break;
    default: break;
    }
}

double TurnsToHome(int path) {
    static const std::array<double, 67> turns = ComputeTurnsToHome();
    return turns[static_cast<std::size_t>(std::clamp(path, 0, PathHome))];
}

double PlanEvaluate(const Position& position, int player, const CardCounts& cardsLeft) {
    const CardCounts& left = TotalOf(cardsLeft) > 0 ? cardsLeft : FullDeck();
    const double total = TotalOf(left);
    const double own = Standing(position, player, left, total);
    double best = -1e18, sum = 0;
    int opponents = 0;
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        const double standing = Standing(position, q, left, total);
        best = std::max(best, standing);
        sum += standing;
        ++opponents;
    }
    if (opponents == 0) return own;
    return own - (LeaderShare * best + (1 - LeaderShare) * sum / opponents);
}

std::vector<Move> PlanMoves(std::vector<Move> moves, const Position& position, int player, int cardValue,
                            const CardCounts& cardsLeft, bool slide, std::mt19937_64& random) {
    if (moves.size() < 2) return moves;
    Search search{player, slide};
    // At first sight: the position each move leads to.
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < moves.size(); ++i)
        scored.emplace_back(-PlanEvaluate(After(position, player, moves[i], slide), player, cardsLeft), i);
    std::stable_sort(scored.begin(), scored.end());
    std::size_t searched = std::min(scored.size(), Searched);
    std::vector<Position> after;
    for (std::size_t k = 0; k < searched; ++k) after.push_back(After(position, player, moves[scored[k].second], slide));
    if (cardValue == 2) {
        // A 2 draws again: the next card is one's own.
        for (std::size_t k = 0; k < searched; ++k) scored[k].first = -search.MyNextCard(after[k], cardsLeft);
    } else if (position.players == 2) {
        for (std::size_t k = 0; k < searched; ++k) {
            scored[k].first = -search.ExpectOpponent(after[k], cardsLeft);
            const long each = search.evaluations / static_cast<long>(k + 1);
            if (k + 1 >= 2 && search.evaluations + each > EvaluationBudget) {
                searched = k + 1;
                break;
            }
        }
    } else {
        // Round by round, the same sample for every move.
        std::vector<double> sums(searched, 0.0);
        int rounds = 0;
        while (rounds < Samples && (rounds < FewestSamples || search.evaluations < EvaluationBudget)) {
            const std::vector<int> cards = DrawSample(cardsLeft, position.players - 1, random);
            for (std::size_t k = 0; k < searched; ++k) sums[k] += search.SampleOpponents(after[k], cardsLeft, cards);
            ++rounds;
        }
        for (std::size_t k = 0; k < searched; ++k) scored[k].first = -sums[k] / rounds;
    }
    std::stable_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(searched));
    std::vector<Move> ranked;
    for (const auto& [worth, i] : scored) ranked.push_back(moves[i]);
    return ranked;
}

}  // namespace computer
