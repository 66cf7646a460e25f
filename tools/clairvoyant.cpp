// A measuring instrument, never a level anyone can pick: a player that knows
// the order of every card to come and how its opponent will answer each of
// them (the normal level is a function of the position and the cards drawn;
// the random player's generator is copied), and searches its own choices
// over that true future. No player at the table can know more, so its win
// rate shows how far above the normal level (or a random player) any player
// can get.
//
//   zabro_clairvoyant [--games N] [--first G] [--opponent normal|random] [--player PLAYER]
//                     [--depth D] [--budget NODES] [--samples S] [--foresight F]
//                     [--defer KIND,...] [--agree | --details]
//       plays N two-player games (every seat order) of PLAYER against the
//       opponent and prints one line per game: "game G won W draws N choices
//       OWN THEIRS asked OWN THEIRS checked K mismatched M kinds KIND N SAME ...".
//   PLAYER clairvoyant (the default): the player above.
//   PLAYER hard: the hard level, except the kinds of decision named by
//       --defer (token, start, back4, seven, ten, exchange, zabro), which are
//       the clairvoyant's; --agree counts, by kind, the decisions where the
//       clairvoyant would have chosen alike, --details prints each.
//   PLAYER sampling: the clairvoyant's search over S futures drawn from the
//       cards it has not seen (the order of the rest of the pass, new passes
//       after it; the random player's choices drawn too), the choice best on
//       average. With --foresight F it is told the F cards after the one in
//       hand as well; with 0 (the default) it knows no more than a player at
//       the table, and the normal level's answers.
//
// The deck is stacked (forty passes, shuffled from the game number), so the
// whole game's cards are known before it starts. The search looks DEPTH of
// its own decisions with a choice ahead (deepening while the budget of the
// opponent's simulated answers allows), evaluating the leaves with the hard
// level's evaluation, and sees every win and loss on the way exactly.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "computer/moves.h"
#include "computer/planner.h"
#include "computer/player.h"
#include "computer/strategy.h"
#include "rules/board_paths.h"
#include "rules/deck.h"
#include "rules/game_state.h"
#include "tests/soak/refusals.h"
#include "tests/soak/soak_game.h"

namespace {

using computer::CardCounts;
using computer::Move;
using computer::MoveKind;
using computer::Position;

constexpr int Passes = 40;
constexpr int Players = 2;

// The whole game's cards, pass by pass, and what the levels count as left in
// the pass at each card.
struct Deck {
    std::vector<int> order;           // card indices, 45 a pass
    std::vector<int> value;           // their values
    std::vector<CardCounts> left;     // as CardsLeftInPass says with this card in hand

    explicit Deck(std::uint64_t seed) {
        std::mt19937_64 random(seed);
        for (int pass = 0; pass < Passes; ++pass) Append(Shuffled(random));
    }
    // A future the player cannot tell from the true one: the first `known`
    // cards (those drawn so far, and as many more as it foresees), the rest
    // of their pass in another order, then new passes.
    Deck(const Deck& real, int known, int passes, std::mt19937_64& random) {
        const int pass = (known - 1) / DeckSize;
        for (int p = 0; p < pass; ++p)
            Append(std::vector<int>(real.order.begin() + p * DeckSize, real.order.begin() + (p + 1) * DeckSize));
        std::vector<int> cards(real.order.begin() + pass * DeckSize, real.order.begin() + (pass + 1) * DeckSize);
        std::shuffle(cards.begin() + (known - pass * DeckSize), cards.end(), random);
        Append(cards);
        for (int p = 0; p < passes; ++p) Append(Shuffled(random));
    }
    static std::vector<int> Shuffled(std::mt19937_64& random) {
        std::vector<int> cards(DeckSize);
        std::iota(cards.begin(), cards.end(), 1);
        std::shuffle(cards.begin(), cards.end(), random);
        return cards;
    }
    void Append(const std::vector<int>& cards) {
        CardCounts full{};
        for (int i = 1; i <= DeckSize; ++i) ++full[static_cast<std::size_t>(CardValueOfIndex(i))];
        CardCounts counts = full;
        for (int card : cards) {
            order.push_back(card);
            value.push_back(CardValueOfIndex(card));
            --counts[static_cast<std::size_t>(value.back())];
            left.push_back(std::accumulate(counts.begin(), counts.end(), 0) == 0 ? full : counts);
        }
    }
    int Size() const { return static_cast<int>(order.size()); }
    std::string List() const {
        std::string text;
        for (int card : order) text += (text.empty() ? "" : ",") + std::to_string(card);
        return text;
    }
    // The index of the card in hand in the whole game's sequence.
    int Index() const {
        for (int pass = 0; pass < Passes; ++pass) {
            bool same = true;
            for (int i = 1; i <= DeckSize && same; ++i)
                same = order[static_cast<std::size_t>(pass * DeckSize + i - 1)] == game.deckOrder[static_cast<std::size_t>(i)];
            if (same) return pass * DeckSize + game.cardsDrawn - 1;
        }
        return -1;
    }
};

bool AllHome(const Position& position, int player) {
    for (int t = 1; t <= 4; ++t)
        if (position.paths[player][t] != PathHome) return false;
    return true;
}

std::uint64_t Hash(const Position& position, int index, int player) {
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(index * 8 + player);
    for (int p = 1; p <= position.players; ++p)
        for (int t = 1; t <= 4; ++t) {
            h ^= static_cast<std::uint64_t>(position.paths[p][t]);
            h *= 1099511628211ull;
            h ^= h >> 29;
        }
    return h;
}

bool Same(const Position& a, const Position& b) { return a.paths == b.paths; }

// The distinct positions a list of moves leads to, each with the first move
// that leads there.
struct Outcome {
    Position position;
    std::size_t move;
};
std::vector<Outcome> Distinct(const Position& position, int player, const std::vector<Move>& moves, bool slide) {
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Position after = computer::After(position, player, moves[i], slide);
        if (std::none_of(outcomes.begin(), outcomes.end(), [&](const Outcome& o) { return Same(o.position, after); }))
            outcomes.push_back({after, i});
    }
    return outcomes;
}

// A random player as the tournament has it, with a generator the
// clairvoyant may copy.
std::vector<Move> RandomOrder(std::vector<Move> moves, std::mt19937_64& random) {
    if (moves.size() >= 2) std::shuffle(moves.begin(), moves.end(), random);
    return moves;
}

struct State {
    Position position;
    int index = 0;    // the next card to draw
    int toMove = 1;
    std::mt19937_64 random;   // the random opponent's generator
};

struct Clairvoyant {
    const Deck& deck;
    int me;
    bool slide;
    bool randomOpponent;
    int depth;
    long budget;
    long nodes = 0;
    std::unordered_map<std::uint64_t, Position> replies;   // the normal opponent's, by position and card

    double Terminal(bool won, int index) const { return won ? 1e6 - index : -1e6 + index; }

    Position Reply(State& s, int q, int value) {
        ++nodes;
        if (randomOpponent) {
            const std::vector<Move> moves = RandomOrder(computer::LegalMovesIn(s.position, q, value), s.random);
            return moves.empty() ? s.position : computer::After(s.position, q, moves.front(), slide);
        }
        const std::uint64_t key = Hash(s.position, s.index, q);
        if (const auto found = replies.find(key); found != replies.end()) return found->second;
        std::vector<Move> moves = computer::LegalMovesIn(s.position, q, value);
        if (moves.size() >= 2)
            moves = computer::RankNormal(std::move(moves), s.position, q, deck.left[static_cast<std::size_t>(s.index)], slide);
        const Position after = moves.empty() ? s.position : computer::After(s.position, q, moves.front(), slide);
        replies.emplace(key, after);
        return after;
    }

    // The card at s.index played with the move that leads to `after`: true
    // when the game is over (value set).
    bool Play(State& s, const Position& after, double& value) {
        const int q = s.toMove;
        s.position = after;
        if (AllHome(after, q)) {
            value = Terminal(q == me, s.index);
            return true;
        }
        if (deck.value[static_cast<std::size_t>(s.index)] != 2) s.toMove = q % Players + 1;
        ++s.index;
        return false;
    }

    // Plays on to my next card with a choice (its outcomes filled in) or to
    // the end of the game (true, value set).
    bool Advance(State& s, std::vector<Outcome>& outcomes, double& value) {
        for (;;) {
            if (s.index >= deck.Size()) {
                value = computer::PlanEvaluate(s.position, me, deck.left.back());
                return true;
            }
            const int card = deck.value[static_cast<std::size_t>(s.index)];
            const int q = s.toMove;
            Position after = s.position;
            if (q == me) {
                outcomes = Distinct(s.position, q, computer::LegalMovesIn(s.position, q, card), slide);
                if (outcomes.size() >= 2) return false;
                if (outcomes.size() == 1) after = outcomes.front().position;
            } else {
                after = Reply(s, q, card);
            }
            if (Play(s, after, value)) return true;
        }
    }

    // The worth of my choices from state s (at a draw), looking `levels` of
    // my decisions with a choice ahead.
    double Value(State s, int levels) {
        std::vector<Outcome> outcomes;
        double value = 0;
        if (Advance(s, outcomes, value)) return value;
        const CardCounts& left = deck.left[static_cast<std::size_t>(s.index)];
        double best = -1e18;
        for (const Outcome& outcome : outcomes) {
            State t = s;
            double worth;
            if (Play(t, outcome.position, worth)) {
            } else if (levels <= 1 || nodes > budget) {
                worth = computer::PlanEvaluate(outcome.position, me, left);
            } else {
                worth = Value(std::move(t), levels - 1);
            }
            best = std::max(best, worth);
        }
        return best;
    }

    // The worth of each outcome of the card in hand, deepening while the
    // budget allows.
    std::vector<double> Weigh(const State& root, const std::vector<Outcome>& outcomes) {
        std::vector<double> worth(outcomes.size(), 0.0);
        nodes = 0;
        for (int levels = 1; levels <= depth; ++levels) {
            std::vector<double> these(outcomes.size());
            const long before = nodes;
            bool complete = true;
            for (std::size_t k = 0; k < outcomes.size(); ++k) {
                State t = root;
                double value;
                if (Play(t, outcomes[k].position, value)) these[k] = value;
                else these[k] = levels == 1 ? computer::PlanEvaluate(outcomes[k].position, me,
                                                                      deck.left[static_cast<std::size_t>(root.index)])
                                            : Value(std::move(t), levels - 1);
                if (nodes > budget) complete = false;
            }
            if (!complete && levels > 1) break;
            worth = these;
            // The next level costs about as many times more as this one's
            // branching: stop before it would run far past the budget.
            if (nodes - before > budget / 4) break;
        }
        return worth;
    }
};

// The kinds of decision, by the card and what it offers.
constexpr const char* Kinds[] = {"token", "start", "back4", "seven", "ten", "exchange", "zabro"};
constexpr int KindCount = 7;
int KindOf(int card, const std::vector<Move>& moves) {
    auto offers = [&](MoveKind kind) {
        return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.kind == kind; });
    };
    switch (card) {
    case 13: return 6;
    case 11: return offers(MoveKind::Exchange) ? 5 : 0;
    case 10: return 4;
    case 7: return 3;
    case 4: return 2;
    case 1:
    case 2: return offers(MoveKind::Start) ? 1 : 0;
    default: return 0;
    }
}

struct Config {
    std::string player = "clairvoyant";   // clairvoyant, hard or sampling
    bool randomOpponent = false;
    int depth = 4;
    long budget = 100000;
    int samples = 16;
    int foresight = 0;            // sampling: how many cards after the one in hand it knows all the same
    bool defer[KindCount] = {};   // hard: these kinds of decision the clairvoyant's
    bool agree = false;           // hard: the clairvoyant's choice counted beside it
    bool details = false;         // and each decision printed
};

struct Tally {
    long asked[3] = {}, choice[3] = {};   // by side: 1 the measured player, 2 the opponent
    long checked = 0, mismatched = 0;
    long kind[KindCount] = {}, agreed[KindCount] = {};
};

// The measured player's seat for a game: every seat order in turn.
int SeatOf(int g) { return 1 + g % Players; }

struct Game {
    int g;
    Deck deck;
    std::mt19937_64 opponentRandom;
    Tally tally;
    std::optional<State> predicted;
};

Game* current = nullptr;

std::size_t OutcomeOf(const std::vector<Outcome>& outcomes, const Position& position, int me, const Move& move, bool slide) {
    const Position after = computer::After(position, me, move, slide);
    for (std::size_t k = 0; k < outcomes.size(); ++k)
        if (Same(outcomes[k].position, after)) return k;
    return 0;
}

std::size_t Best(const std::vector<double>& worth) {
    return static_cast<std::size_t>(std::max_element(worth.begin(), worth.end()) - worth.begin());
}

std::vector<Move> Measured(int cardValue, const Config& config) {
    Game& g = *current;
    std::vector<Move> moves = computer::LegalMoves(cardValue);
    const int me = game.currentPlayer;
    const bool slide = game.slideOnExchangeBump == 1;
    const int index = g.deck.Index();
    ++g.tally.asked[1];
    if (index < 0 || g.deck.value[static_cast<std::size_t>(index)] != cardValue) {
        std::fprintf(stderr, "game %d: the card in hand is not the deck's\n", g.g);
        std::exit(1);
    }
    State root{computer::CurrentPosition(), index, me, g.opponentRandom};
    if (g.predicted && g.predicted->index == index) {
        ++g.tally.checked;
        if (!Same(g.predicted->position, root.position)) ++g.tally.mismatched;
    }
    g.predicted.reset();
    const std::vector<Outcome> outcomes = Distinct(root.position, me, moves, slide);
    if (outcomes.size() < 2) return moves;
    ++g.tally.choice[1];
    const int kind = KindOf(cardValue, moves);
    ++g.tally.kind[kind];

    std::optional<std::size_t> seer;   // the clairvoyant's choice
    auto clairvoyant = [&] {
        if (!seer) {
            Clairvoyant search{g.deck, me, slide, config.randomOpponent, config.depth, config.budget, 0, {}};
            seer = Best(search.Weigh(root, outcomes));
            if (config.player == "clairvoyant") {
                // Where the game should stand at my next card with a choice.
                State next = root;
                std::vector<Outcome> after;
                double value;
                if (!search.Play(next, outcomes[*seer].position, value) && !search.Advance(next, after, value))
                    g.predicted = next;
            }
        }
        return *seer;
    };
    std::size_t choice = 0;
    if (config.player == "clairvoyant" || (config.player == "hard" && config.defer[kind])) {
        choice = clairvoyant();
    } else if (config.player == "hard") {
        std::mt19937_64 unused;   // two players: the hard level draws on no chance
        const std::vector<Move> ranked = computer::RankMoves(computer::Level::Hard, cardValue, unused);
        choice = OutcomeOf(outcomes, root.position, me, ranked.front(), slide);
        if (config.agree) {
            const std::size_t best = clairvoyant();
            if (best == choice) ++g.tally.agreed[kind];
            if (config.details) {
                auto describe = [&](std::size_t k) {
                    const Move& m = moves[outcomes[k].move];
                    return std::to_string(static_cast<int>(m.kind)) + ":" + std::to_string(root.position.paths[me][m.token]) +
                           "+" + std::to_string(m.steps) + (m.kind == MoveKind::Split ? "," + std::to_string(root.position.paths[me][m.token2]) + "+" + std::to_string(m.steps2) : "");
                };
                std::printf("decision %s card %d outcomes %zu hard %s seer %s\n", Kinds[kind], cardValue, outcomes.size(),
                            describe(choice).c_str(), describe(best).c_str());
            }
        }
    } else {
        // Sampling: the true past, futures drawn from the cards it has not seen.
        std::mt19937_64 random(static_cast<std::uint64_t>(g.g) * 1000033 + static_cast<std::uint64_t>(index));
        std::vector<double> sum(outcomes.size(), 0.0);
        for (int k = 0; k < config.samples; ++k) {
            const Deck sample(g.deck, index + 1 + config.foresight, 3, random);
            // The random player's choices are as unknown as the cards.
            State guessed = root;
            guessed.random.seed(random());
            Clairvoyant search{sample, me, slide, config.randomOpponent, config.depth, config.budget, 0, {}};
            const std::vector<double> worth = search.Weigh(guessed, outcomes);
            for (std::size_t i = 0; i < worth.size(); ++i)
                sum[i] += std::clamp(worth[i], -1000.0, 1000.0);   // a win seen in one future is not worth a million
        }
        choice = Best(sum);
    }
    std::swap(moves[0], moves[outcomes[choice].move]);
    return moves;
}

void CountOpponent(int cardValue) {
    const std::vector<Move> moves = computer::LegalMoves(cardValue);
    ++current->tally.asked[2];
    if (Distinct(computer::CurrentPosition(), game.currentPlayer, moves, game.slideOnExchangeBump == 1).size() >= 2)
        ++current->tally.choice[2];
}

soak::Outcome PlayStacked(Game& g, computer::Settings settings) {
    settings.seed = static_cast<std::uint64_t>(g.g) * 7919 + 17;
    soak::PlayOptions options;
    options.seed = static_cast<std::uint32_t>(g.g);
    options.deck = g.deck.List();
    options.checkEveryTurn = false;
    options.computerRows = Players;
    options.beforeRun = [&] { computer::Install(settings); };
    soak::Outcome outcome = soak::PlayGame(soak::ComputerTableScript(g.g), options);
    computer::Uninstall();
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    int games = 100, first = 0;
    Config config;
    std::string opponent = "normal";
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--agree" || option == "--details") {
            config.agree = true;
            config.details = config.details || option == "--details";
            continue;
        }
        if (i + 1 >= argc) {
            bad = true;
            break;
        }
        const std::string value = argv[++i];
        if (option == "--games") games = std::atoi(value.c_str());
        else if (option == "--first") first = std::atoi(value.c_str());
        else if (option == "--opponent") opponent = value;
        else if (option == "--player") config.player = value;
        else if (option == "--depth") config.depth = std::atoi(value.c_str());
        else if (option == "--budget") config.budget = std::atol(value.c_str());
        else if (option == "--samples") config.samples = std::atoi(value.c_str());
        else if (option == "--foresight") config.foresight = std::atoi(value.c_str());
        else if (option == "--defer") {
            for (int k = 0; k < KindCount; ++k)
                config.defer[k] = ("," + value + ",").find(std::string(",") + Kinds[k] + ",") != std::string::npos;
        } else bad = true;
    }
    config.randomOpponent = opponent == "random";
    if (bad || games < 1 || config.depth < 1 || config.samples < 1 || (opponent != "normal" && opponent != "random") ||
        (config.player != "clairvoyant" && config.player != "hard" && config.player != "sampling")) {
        std::fprintf(stderr, "zabro_clairvoyant: --games N --first G --opponent normal|random --player clairvoyant|hard|sampling\n"
                             "  --depth D --budget NODES --samples S --foresight F --defer KIND,... --agree --details\n");
        return 2;
    }
    for (int g = first; g < first + games; ++g) {
        Game one{g, Deck(static_cast<std::uint64_t>(g) * 1000003 + 12345), std::mt19937_64(static_cast<std::uint64_t>(g) * 31 + 7), {}, {}};
        current = &one;
        computer::Settings settings;
        const int seat = SeatOf(g);
        for (int p = 1; p <= Players; ++p) {
            if (p == seat) {
                settings.seatRankers[static_cast<std::size_t>(p)] = [&config](int card) { return Measured(card, config); };
            } else if (config.randomOpponent) {
                settings.seatRankers[static_cast<std::size_t>(p)] = [](int card) {
                    CountOpponent(card);
                    return RandomOrder(computer::LegalMoves(card), current->opponentRandom);
                };
            } else {
                settings.seatRankers[static_cast<std::size_t>(p)] = [](int card) {
                    CountOpponent(card);
                    std::mt19937_64 unused;   // the normal level draws on no chance
                    return computer::RankMoves(computer::Level::Normal, card, unused);
                };
            }
        }
        const soak::Outcome outcome = PlayStacked(one, settings);
        if (!outcome.won) {
            std::fprintf(stderr, "game %d: %s\n", g, soak::Verdict(outcome).c_str());
            continue;
        }
        const Tally& t = one.tally;
        std::printf("game %d won %d draws %d choices %ld %ld asked %ld %ld checked %ld mismatched %ld kinds", g,
                    game.currentPlayer == seat ? 1 : 0, one.deck.Index() + 1, t.choice[1], t.choice[2], t.asked[1],
                    t.asked[2], t.checked, t.mismatched);
        for (int k = 0; k < KindCount; ++k) std::printf(" %s %ld %ld", Kinds[k], t.kind[k], t.agreed[k]);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
