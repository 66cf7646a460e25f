// The computer's levels against each other, against a player that picks any
// legal move and against a greedy player of our own: whole seeded games in
// the headless runner, every seat order, win counts per pairing.
// tools/tournament shares the games out over the cores and prints the win
// rates with their confidence intervals, the hard level's thinking time and
// the refusals of a long soak.
//
//   zabro_tournament [--games N] [--first G] [--players P] [--only LEVEL-OPPONENT,...]
//       prints one line per pairing: "tournament LEVEL OPPONENT games wins hung".
//   zabro_tournament --timing [--games N] [--first G]
//       plays games of two to four hard players and prints the time of every
//       hard decision: "decision MICROSECONDS".
//   zabro_tournament --soak [--games N] [--first G]
//       plays games of every mix of levels, two to four players, and counts
//       the game's refusals after a computer's key: "soak games keys refusals hung".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "computer/moves.h"
#include "computer/player.h"
#include "computer/strategy.h"
#include "rules/board_paths.h"
#include "tests/soak/refusals.h"
#include "tests/soak/soak_game.h"

namespace {

using computer::Level;
using computer::Move;
using computer::Position;

// A player written from the rules alone, one move deep: its own progress
// less its opponents' (the leader counted twice), less what its tokens stand
// to lose to the next card from a full deck (the chance of being sent back,
// times the token's progress). It counts no cards.
namespace greedy {

double Progress(const Position& position, int player) {
    double sum = 0;
    for (int t = 1; t <= 4; ++t) {
        const int path = position.paths[player][t];
        sum += path == PathStart ? 0 : path == 0 ? 60 : path;
    }
    return sum;
}

// The cards of a full deck by value.
constexpr int Share[14] = {0, 5, 4, 4, 4, 4, 0, 4, 4, 0, 4, 4, 4, 4};

// The cards with which opponent q could send a token on the square back to
// START: landing on it (any forward count, the 7 whole or as a part of a
// split, four back, the ten's one back, out of START onto its first
// square), or the ZABRO card while q has a token in START.
void CardsHitting(const Position& position, int q, int square, bool hits[14]) {
    const int target = computer::PathOnSquare(q, square);
    if (target < 2) return;   // q's own diamond square: never landed on
    for (int t = 1; t <= 4; ++t) {
        const int from = position.paths[q][t];
        if (from == PathStart) {
            if (target == 2) hits[1] = hits[2] = true;
            hits[13] = true;
            continue;
        }
        if (from > 60) continue;
        const int ahead = target - from;
        if (ahead >= 1 && ahead <= 12 && Share[ahead] > 0) hits[ahead] = true;
        if (ahead >= 1 && ahead <= 6) hits[7] = true;
        if (ahead == -4) hits[4] = true;
        if (ahead == -1) hits[10] = true;
    }
}

// The chance that the next card, drawn from a full deck, lets some opponent
// send the token back to START: on its square, or swept away by a slide of
// another colour whose start an opponent lands on.
double ChanceHit(const Position& position, int player, int path) {
    const int square = computer::SquareOf(player, path);
    bool hits[14] = {};
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        CardsHitting(position, q, square, hits);
        for (int start = 1; start <= 60; ++start) {
            const Slide* slide = SlideStartingAt(start);
            if (slide == nullptr || slide->owner == q || start == square) continue;
            const int past = (square - start + 60) % 60;
            if (past >= 1 && past <= slide->steps) CardsHitting(position, q, start, hits);
        }
    }
    double chance = 0;
    for (int value = 1; value <= 13; ++value) chance += hits[value] ? Share[value] / 45.0 : 0;
    return chance;
}

double Score(const Position& position, int player) {
    double opponents = 0, leader = 0;
    for (int q = 1; q <= position.players; ++q) {
        if (q == player) continue;
        const double progress = Progress(position, q);
        opponents += progress;
        leader = std::max(leader, progress);
    }
    double risk = 0;
    for (int t = 1; t <= 4; ++t) {
        const int path = position.paths[player][t];
        if (path >= 2 && path <= 60) risk += ChanceHit(position, player, path) * path;
    }
    return Progress(position, player) - (opponents + leader) - risk;
}

std::vector<Move> Rank(int cardValue) {
    std::vector<Move> moves = computer::LegalMoves(cardValue);
    const Position now = computer::CurrentPosition();
    const int me = game.currentPlayer;
    const bool slide = game.slideOnExchangeBump == 1;
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < moves.size(); ++i)
        scored.emplace_back(-Score(computer::After(now, me, moves[i], slide), me), i);
    std::stable_sort(scored.begin(), scored.end());
    std::vector<Move> ranked;
    for (const auto& [score, i] : scored) ranked.push_back(moves[i]);
    return ranked;
}

}  // namespace greedy

// A seat's player: one of the levels, or the greedy player.
struct Player {
    const char* name;
    Level level;
    bool greedy = false;
};

constexpr Player Hard{"hard", Level::Hard}, Normal{"normal", Level::Normal}, Easy{"easy", Level::Easy},
    Random{"random", Level::Random}, Greedy{"greedy", Level::Normal, true};

struct Pairing {
    Player player, opponent;
};

constexpr Pairing Pairings[] = {
    {Hard, Normal}, {Hard, Greedy}, {Hard, Random}, {Normal, Greedy}, {Normal, Random},
    {Normal, Easy}, {Easy, Random}, {Easy, Greedy},
};

void Seat(computer::Settings& settings, int seat, const Player& player) {
    settings.seatLevels[static_cast<std::size_t>(seat)] = player.level;
    if (player.greedy) settings.seatRankers[static_cast<std::size_t>(seat)] = greedy::Rank;
}

soak::Outcome Play(int g, int players, const computer::Settings& settings, soak::RefusalWatch* watch = nullptr) {
    return soak::PlayComputerTable(g, players, settings, watch);
}

int Strength(int first, int games, int players, const std::string& only) {
    for (const Pairing& pairing : Pairings) {
        const std::string name = std::string(pairing.player.name) + "-" + pairing.opponent.name;
        if (!only.empty() && ("," + only + ",").find("," + name + ",") == std::string::npos) continue;
        int wins = 0, played = 0, unfinished = 0;
        for (int g = first; g < first + games; ++g) {
            // Every seat order: the player sits at each seat in turn, the
            // other seats play the opponent.
            const int playerSeat = 1 + g % players;
            computer::Settings settings;
            for (int p = 1; p <= players; ++p) Seat(settings, p, p == playerSeat ? pairing.player : pairing.opponent);
            const soak::Outcome outcome = Play(g, players, settings);
            ++played;
            if (!outcome.won) {
                ++unfinished;
                std::fprintf(stderr, "game %d (%s against %s): %s\n", g, pairing.player.name, pairing.opponent.name,
                             soak::Verdict(outcome).c_str());
                continue;
            }
            if (game.currentPlayer == playerSeat) ++wins;
        }
        std::printf("tournament %s %s %d %d %d\n", pairing.player.name, pairing.opponent.name, played, wins, unfinished);
        std::fflush(stdout);
    }
    return 0;
}

// Every hard decision of the games timed: two to four players, all hard.
int Timing(int first, int games) {
    for (int g = first; g < first + games; ++g) {
        const int players = 2 + g % 3;
        computer::Settings settings;
        for (int p = 1; p <= players; ++p)
            settings.seatRankers[static_cast<std::size_t>(p)] = [](int cardValue) {
                std::mt19937_64 random(static_cast<std::uint64_t>(game.cardsDrawn) * 31 + static_cast<std::uint64_t>(game.currentPlayer));
                const auto start = std::chrono::steady_clock::now();
                std::vector<Move> ranked = computer::RankMoves(Level::Hard, cardValue, random);
                const auto took = std::chrono::steady_clock::now() - start;
                std::printf("decision %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
                return ranked;
            };
        const soak::Outcome outcome = Play(g, players, settings);
        if (!outcome.won) std::fprintf(stderr, "game %d: %s\n", g, soak::Verdict(outcome).c_str());
    }
    return 0;
}

// Every mix of levels at two to four seats: refusals after a computer's key.
int Soak(int first, int games) {
    long long keys = 0, refusals = 0, hung = 0;
    for (int g = first; g < first + games; ++g) {
        const int players = soak::MixedTablePlayers(g);
        computer::Settings settings;
        soak::SeatMixedLevels(g, settings);
        soak::RefusalWatch watch;
        const soak::Outcome outcome = Play(g, players, settings, &watch);
        keys += static_cast<long long>(watch.ComputerKeys());
        refusals += static_cast<long long>(watch.Refusals());
        if (watch.Refusals() > 0) std::fprintf(stderr, "game %d: %zu refusals, the first: %s\n", g, watch.Refusals(), watch.First().c_str());
        if (!outcome.won) {
            ++hung;
            std::fprintf(stderr, "game %d: %s\n", g, soak::Verdict(outcome).c_str());
        }
    }
    std::printf("soak %d %lld %lld %lld\n", games, keys, refusals, hung);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int games = 200, first = 0, players = 2;
    std::string mode = "strength", only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--timing" || option == "--soak") {
            mode = option.substr(2);
            continue;
        }
        if (i + 1 >= argc) break;
        const std::string value = argv[++i];
        if (option == "--games") games = std::atoi(value.c_str());
        else if (option == "--first") first = std::atoi(value.c_str());
        else if (option == "--players") players = std::atoi(value.c_str());
        else if (option == "--only") only = value;
    }
    if (games < 1 || players < 2 || players > 4) {
        std::fprintf(stderr, "zabro_tournament: --games N (>= 1), --first G, --players 2..4\n");
        return 2;
    }
    if (mode == "timing") return Timing(first, games);
    if (mode == "soak") return Soak(first, games);
    return Strength(first, games, players, only);
}
