// The computer's levels against each other and against a player that picks
// any legal move: whole seeded games in the headless runner, every seat order,
// win counts per pairing. tools/tournament shares the games out over the
// cores and prints the win rates with their confidence intervals.
//
//   zabro_tournament [--games N] [--first G] [--players P]
//
// prints one line per pairing: "tournament LEVEL OPPONENT games wins hung".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "computer/player.h"
#include "tests/soak/soak_game.h"

namespace {

struct Pairing {
    const char* name;
    const char* opponentName;
    computer::Level level, opponent;
};

constexpr Pairing Pairings[] = {
    {"normal", "random", computer::Level::Normal, computer::Level::Random},
    {"normal", "easy", computer::Level::Normal, computer::Level::Easy},
    {"easy", "random", computer::Level::Easy, computer::Level::Random},
};

// The key script of a game the computer plays alone: an empty first row
// hands every seat to it, then the credits and the two options.
std::string Script(int game) {
    std::string keys = "{Enter}x";
    keys += game / 2 % 2 == 0 ? 'Y' : 'N';   // slides after an exchange or a bump
    keys += 'Y';                             // fast mode
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    int games = 200, first = 0, players = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--games") games = value;
        else if (option == "--first") first = value;
        else if (option == "--players") players = value;
    }
    if (games < 1 || players < 2 || players > 4) {
        std::fprintf(stderr, "zabro_tournament: --games N (>= 1), --first G, --players 2..4\n");
        return 2;
    }
    for (const Pairing& pairing : Pairings) {
        int wins = 0, played = 0, unfinished = 0;
        for (int g = first; g < first + games; ++g) {
            // Every seat order: the level sits at each seat in turn, the
            // other seats play the opponent's level.
            const int levelSeat = 1 + g % players;
            computer::Settings settings;
            settings.seed = static_cast<std::uint64_t>(g) * 7919 + 17;
            for (int p = 1; p <= players; ++p) settings.seatLevels[static_cast<std::size_t>(p)] =
                p == levelSeat ? pairing.level : pairing.opponent;
            soak::PlayOptions options;
            options.seed = static_cast<std::uint32_t>(g);
            options.checkEveryTurn = false;
            options.computerRows = players;
            options.beforeRun = [&] { computer::Install(settings); };
            const soak::Outcome outcome = soak::PlayGame(Script(g), options);
            computer::Uninstall();
            ++played;
            if (!outcome.won) {
                ++unfinished;
                std::fprintf(stderr, "game %d (%s against %s): %s\n", g, pairing.name, pairing.opponentName,
                             soak::Verdict(outcome).c_str());
                continue;
            }
            if (game.currentPlayer == levelSeat) ++wins;
        }
        std::printf("tournament %s %s %d %d %d\n", pairing.name, pairing.opponentName, played, wins, unfinished);
        std::fflush(stdout);
    }
    return 0;
}
