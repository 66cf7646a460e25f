// Whole games played in-process on the headless backend: seeded random key
// streams that a careless player might type, a host that stops a run whose
// virtual clock runs on without a key being read, and the checks of the game
// record made at the start of every turn. Shared by the soak test, the long
// soak run, the fuzz target and the benchmarks, so it lives in a header.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/board_paths.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"

namespace soak {

// --- Key streams -----------------------------------------------------------

struct GameSetup {
    int players = 4;     // 2..4
    bool slide = true;   // the answer to "SLIDE is Active ..."
    bool fast = true;    // the answer to "Speed Up the game??"
    std::vector<std::string> otherNames;   // names of players nobody types (the computer's)
};

// The twelve ways to set a game up: 2, 3 and 4 players, both answers to both
// options.
inline GameSetup SetupNumber(std::uint64_t n) {
    return GameSetup{2 + static_cast<int>(n % 3), (n / 3) % 2 == 0, (n / 6) % 2 == 0, {}};
}

// Careless: every kind of key, most of them refused, as the soak wants.
// Tidy: mostly keys that some prompt takes, as a player would type them.
enum class KeyMix { Careless, Tidy };

struct SoakScript {
    std::string keys;                 // key script, as --keys reads it
    std::vector<std::string> names;   // the names the game will keep, 1..players
    std::size_t keyCount = 0;
};

namespace detail {

class ScriptWriter {
public:
    explicit ScriptWriter(std::uint32_t seed) : random_(seed) {}

    int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }
    char Pick(std::string_view from) { return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))]; }

    void Char(char c, bool ahead = false) {
        if (ahead) text_ += "{ahead}";
        if (c == '{') text_ += "{{";
        else text_ += c;
        ++count_;
    }
    void Named(std::string_view key, bool ahead = false) {
        if (ahead) text_ += "{ahead}";
        text_ += key;
        ++count_;
    }
    void Enter() {
        Named("{Enter}");
        text_ += '\n';   // one answer a line, for whoever reads a failing script
    }
    void Line(std::string_view typed) {
        for (char c : typed) {
            if (c == '\b') Named("{Backspace}");
            else Char(c);
        }
        Enter();
    }

    std::size_t Count() const { return count_; }
    std::string Take() { return std::move(text_); }

private:
    std::mt19937 random_;
    std::string text_;
    std::size_t count_ = 0;
};

// What the player entry keeps of a typed line: at most ten characters as
// typed, a backspace taking back the last kept one, blanks trimmed.
inline std::string KeptName(std::string_view typed) {
    std::string name;
    for (char c : typed) {
        if (c == '\b') {
            if (!name.empty()) name.pop_back();
        } else if (name.size() < 10) {
            name += c;
        }
    }
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

inline std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A name as a player might type it: usually short, sometimes a twin of
// another player's, with blanks around it, too long, or corrected.
inline std::string TypedName(ScriptWriter& w) {
    constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view Twins[] = {"A", "a", "Bo", "BO", "bo", "Al"};
    constexpr std::string_view Printable =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-'!=?{}";
    for (;;) {
        std::string typed;
        switch (w.Below(10)) {
        case 0:
        case 1:
            typed = Twins[w.Below(6)];
            break;
        case 2:
            typed = std::string(static_cast<std::size_t>(1 + w.Below(3)), ' ') + w.Pick(Letters) +
                    w.Pick(Letters) + std::string(static_cast<std::size_t>(w.Below(3)), ' ');
            break;
        case 3:
            for (int i = 0, n = 11 + w.Below(5); i < n; ++i) typed += w.Pick(Letters);
            break;
        case 4:
            for (int i = 0, n = 2 + w.Below(8); i < n; ++i)
                typed += i > 0 && w.OneIn(3) ? '\b' : w.Pick(Letters);
            break;
        default:
            for (int i = 0, n = 1 + w.Below(8); i < n; ++i) typed += w.Pick(i == 0 ? Letters : Printable);
            break;
        }
        if (!KeptName(typed).empty()) return typed;
    }
}

// A key that no set-up question takes: the question is asked again.
inline void OtherKey(ScriptWriter& w) {
    switch (w.Below(4)) {
    case 0: w.Named("{F6}"); break;
    case 1: w.Named("{Down}"); break;
    default: w.Char(w.Pick("xz17 .-")); break;
    }
}

inline void YesOrNo(ScriptWriter& w, bool yes) {
    while (w.OneIn(3)) OtherKey(w);
    if (yes) {
        switch (w.Below(3)) {
        case 0: w.Char('Y'); break;
        case 1: w.Char('y'); break;
        default: w.Enter(); break;
        }
    } else {
        w.Char(w.OneIn(2) ? 'N' : 'n');
    }
}

// One key (or a typed name) during play, in either mix. Never a quit: no
// Esc, F2, Ctrl-C or Ctrl-Break, so the only way out is a winner.
inline void TidyPlayKey(ScriptWriter& w, const std::vector<std::string>& names) {
    const int roll = w.Below(100);
    if (roll < 35) w.Char(static_cast<char>('1' + w.Below(4)));
    else if (roll < 70) w.Char(w.Pick("SFENYB"));
    else if (roll < 80) w.Named("{Enter}");
    else if (roll < 92) w.Line(names[static_cast<std::size_t>(1 + w.Below(static_cast<int>(names.size()) - 1))]);
    else w.Char(w.Pick("56"));
}

inline void PlayKey(ScriptWriter& w, const std::vector<std::string>& names) {
    const bool ahead = w.OneIn(25);
    const int roll = w.Below(100);
    if (roll < 30) {
        w.Char(static_cast<char>('1' + w.Below(4)), ahead);            // token numbers
    } else if (roll < 38) {
        w.Char(w.Pick("56"), ahead);                                  // the split's 5 and 6
    } else if (roll < 41) {
        w.Char(w.Pick("0789"), ahead);
    } else if (roll < 61) {
        w.Char(w.Pick("SFENYBsfenyb"), ahead);                        // the prompts' letters
    } else if (roll < 69) {
        w.Named("{Enter}", ahead);
    } else if (roll < 80) {
        // An opponent's name for the 11 and ZABRO, in any case, or a wrong one.
        std::string name = names[static_cast<std::size_t>(1 + w.Below(static_cast<int>(names.size()) - 1))];
        if (w.OneIn(2)) name = Upper(name);
        if (w.OneIn(8)) name += 'x';
        w.Line(name);
    } else if (roll < 88) {
        w.Char(w.Pick("ACDGHKMPQRTUVWXZacdxz!?=+-.,;'/"), ahead);
    } else if (roll < 92) {
        w.Char(' ', ahead);
    } else if (roll < 94) {
        w.Named(w.OneIn(2) ? "{Backspace}" : "{Tab}", ahead);
    } else if (roll < 98) {
        constexpr std::string_view Toggles[] = {"{F1}", "{F3}", "{F4}", "{F1}", "{F3}", "{F4}", "{F5}"};
        w.Named(Toggles[w.Below(7)]);
    } else {
        constexpr std::string_view Others[] = {"{F6}", "{F7}", "{F8}", "{F9}", "{F10}",
                                               "{Up}", "{Down}", "{Left}", "{Right}"};
        w.Named(Others[w.Below(9)], ahead);
    }
}

}  // namespace detail

// A whole game's keys from a seed: the names, sometimes a failed first entry,
// the credits, the two options, then play keys up to maxKeys.
inline SoakScript MakeSoakScript(std::uint32_t seed, const GameSetup& setup, std::size_t maxKeys,
                                 KeyMix mix = KeyMix::Careless) {
    detail::ScriptWriter w(seed);
    SoakScript script;
    if (w.OneIn(10)) {
        // Too few players: the apology, a key, and the entry again.
        if (w.OneIn(2)) w.Line(detail::TypedName(w));
        w.Enter();
        w.Char(w.Pick("x q1"));
    }
    script.names.push_back("");   // players are numbered from 1
    for (int p = 1; p <= setup.players; ++p) {
        std::string typed = detail::TypedName(w);
        w.Line(typed);
        script.names.push_back(detail::KeptName(typed));
    }
    if (setup.players < 4) w.Line(w.OneIn(4) ? " " : "");
    for (const std::string& name : setup.otherNames) script.names.push_back(name);
    w.Char(w.Pick("x q1"));   // the credits' "<Press any Key>"
    detail::YesOrNo(w, setup.slide);
    detail::YesOrNo(w, setup.fast);
    while (w.Count() < maxKeys) {
        if (mix == KeyMix::Tidy) detail::TidyPlayKey(w, script.names);
        else detail::PlayKey(w, script.names);
    }
    script.keyCount = w.Count();
    script.keys = w.Take();
    return script;
}

// --- The host ----------------------------------------------------------------

// Passes everything to the headless host, counts the keys read, and stops a
// run (as if the script had run out) once the virtual clock has gone on for
// too long without a key being read: a hang, not a slow player.
class BoundedHost final : public platform::Host {
public:
    // keyLimit: a run that reads more keys than this is stopped as a hang too
    // (a player that types for ever without the game going on); 0 for none.
    BoundedHost(platform::Host& inner, double quietLimitMs, std::size_t keyLimit = 0)
        : inner_(inner), quietLimitMs_(quietLimitMs), keyLimit_(keyLimit) {}

    double Now() override { return inner_.Now(); }
    void SleepUntil(double deadline) override {
        if (deadline - lastKeyAt_ > quietLimitMs_) {
            hung_ = true;
            throw platform::ScriptExhausted{};
        }
        inner_.SleepUntil(deadline);
    }
    void PollEvents() override { inner_.PollEvents(); }
    void WaitForKeyEvent() override { inner_.WaitForKeyEvent(); }
    void KeyWasRead() override {
        ++keysRead_;
        lastKeyAt_ = inner_.Now();
        if (keyLimit_ != 0 && keysRead_ > keyLimit_) {
            hung_ = true;
            throw platform::ScriptExhausted{};
        }
        inner_.KeyWasRead();
    }
    bool HearsSpeaker() override { return inner_.HearsSpeaker(); }
    void SpeakerOn(int hz, double at) override { inner_.SpeakerOn(hz, at); }
    void SpeakerOff(double at) override { inner_.SpeakerOff(at); }
    void ScreenChanged() override { inner_.ScreenChanged(); }
    void RealTimeOfDay(int& h, int& m, int& s, int& hund) override { inner_.RealTimeOfDay(h, m, s, hund); }
    void Finish(int status) override { inner_.Finish(status); }

    bool Hung() const { return hung_; }
    std::size_t KeysRead() const { return keysRead_; }

private:
    platform::Host& inner_;
    double quietLimitMs_;
    std::size_t keyLimit_;
    double lastKeyAt_ = 0;
    bool hung_ = false;
    std::size_t keysRead_ = 0;
};

// No turn of the game takes ten virtual minutes without reading a key.
inline constexpr double QuietLimitMs = 10 * 60 * 1000.0;

// --- The checks --------------------------------------------------------------

namespace detail {

inline std::string TokenName(int p, int t) {
    return "player " + std::to_string(p) + " token " + std::to_string(t);
}

inline bool OnSharedSquare(const TokenRecord& token) {
    return token.boardSquare != BoardSquareStart && token.atHome == 0;
}

}  // namespace detail

// The rules the game record keeps wherever a token stands: "" when all hold,
// else the first one broken.
inline std::string CheckPositions() {
    const int players = game.numberOfPlayers;
    if (players < 2 || players > 4) return "numberOfPlayers is " + std::to_string(players);
    for (int p = 1; p <= players; ++p) {
        for (int t = 1; t <= 4; ++t) {
            const TokenRecord& token = Token(p, t);
            const std::string who = detail::TokenName(p, t);
            const int path = token.pathPosition;
            const std::string where = " (path " + std::to_string(path) + ", square " +
                                      std::to_string(token.boardSquare) + ")";
            if (path < 0 || path > PathHome) return who + " stands off its path" + where;
            if ((token.inStart == 1) != (path == PathStart) || token.inStart > 1)
                return who + ": inStart " + std::to_string(token.inStart) + " disagrees" + where;
            if ((token.atHome == 1) != (path == PathHome) || token.atHome > 1)
                return who + ": atHome " + std::to_string(token.atHome) + " disagrees" + where;
            if (token.boardSquare != BoardSquareOfPath(p, path))
                return who + ": board square and path position disagree" + where;
            if (token.boardSquare >= 1 && token.boardSquare <= 60) {
                // The way back, as the exchange and the bump take it.
                const int16 savedPlayer = game.currentPlayer, savedToken = game.currentToken;
                const TokenRecord saved = token;
                game.currentPlayer = static_cast<int16>(p);
                game.currentToken = static_cast<int16>(t);
                PathPositionFromSquare();
                const int back = Token(p, t).pathPosition;
                Token(p, t) = saved;
                game.currentPlayer = savedPlayer;
                game.currentToken = savedToken;
                if (back != path)
                    return who + ": the path position of its square is " + std::to_string(back) + where;
            }
            // Two tokens never share a square: one of the same colour may not
            // land there, one of another colour is sent back to START.
            for (int q = 1; q <= players; ++q) {
                for (int u = 1; u <= 4; ++u) {
                    if (q < p || (q == p && u <= t)) continue;
                    const TokenRecord& other = Token(q, u);
                    if (detail::OnSharedSquare(token) && detail::OnSharedSquare(other) &&
                        token.boardSquare == other.boardSquare)
                        return who + " and " + detail::TokenName(q, u) + " share square " +
                               std::to_string(token.boardSquare);
                }
            }
        }
    }
    return "";
}

// Everything that holds when a turn starts: the positions, the deck counters,
// and no analysis mark left over from the turn before.
inline std::string CheckTurnStart(bool firstTurn) {
    if (std::string broken = CheckPositions(); !broken.empty()) return broken;
    const int players = game.numberOfPlayers;
    if (game.currentPlayer < 1 || game.currentPlayer > players)
        return "currentPlayer is " + std::to_string(game.currentPlayer);
    if (game.deckPosition != game.cardsDrawn)
        return "deckPosition " + std::to_string(game.deckPosition) + " but cardsDrawn " +
               std::to_string(game.cardsDrawn);
    const int low = firstTurn ? 0 : 1, high = firstTurn ? 0 : DeckSize;
    if (game.deckPosition < low || game.deckPosition > high)
        return "deckPosition " + std::to_string(game.deckPosition) + " out of " + std::to_string(low) +
               ".." + std::to_string(high);
    bool seen[DeckSize + 1] = {};
    for (int i = 1; i <= DeckSize; ++i) {
        const int card = game.deckOrder[static_cast<std::size_t>(i)];
        if (card < 1 || card > DeckSize || seen[card]) return "deckOrder is not a shuffle of 1..45";
        seen[card] = true;
    }
    for (int p = 1; p <= players; ++p) {
        const PlayerRecord& player = Player(p);
        if (player.bumpTarget != 0) return "player " + std::to_string(p) + " keeps its bumpTarget mark";
        if (player.exchangeTarget != 0)
            return "player " + std::to_string(p) + " keeps its exchangeTarget mark";
        for (int t = 1; t <= 4; ++t) {
            const TokenRecord& token = Token(p, t);
            if (token.blocked != 0) return detail::TokenName(p, t) + " keeps its blocked mark";
            if (token.splitBlocked != 0) return detail::TokenName(p, t) + " keeps its splitBlocked mark";
            if (token.cannotMove != 0) return detail::TokenName(p, t) + " keeps its cannotMove mark";
        }
    }
    return "";
}

// --- Playing -------------------------------------------------------------------

struct Outcome {
    int status = -1;         // as the program would exit; 3 when the keys or the clock ran out
    bool won = false;        // ended with all four tokens of the player in turn at HOME
    bool hung = false;       // the clock ran on without a key being read
    int turns = 0;           // turns started
    std::size_t keysRead = 0;
    double virtualMs = 0;
    std::size_t traceLines = 0;   // trace lines formatted (with PlayOptions::trace)
    std::string broken;      // the first rule broken, "" when all held
};

struct PlayOptions {
    std::uint32_t seed = 0;
    std::string deck;                      // as --deck, "" for a shuffled one
    bool checkEveryTurn = true;
    std::vector<std::string> names;        // expected names 1..n (element 0 unused), empty to skip
    int slide = -1, slowMode = -1;         // expected option settings, -1 to skip
    bool trace = false;                    // format the trace lines (and drop them), as --trace does
    int computerRows = 0;                  // as --computer
    std::function<void()> beforeRun;       // after the fresh game record, before the program runs
    std::size_t keyLimit = 0;              // more keys read than this is a hang; 0 for no limit
    std::function<void(const std::string&)> traceLine;   // every trace line, with trace on
};

namespace detail {

struct Watch {
    const PlayOptions* options = nullptr;
    Outcome* outcome = nullptr;
};
inline Watch watch;

inline void Fail(std::string what) {
    watch.outcome->broken = "turn " + std::to_string(watch.outcome->turns) + ": " + std::move(what);
    throw platform::ScriptExhausted{};   // ends the run on the spot
}

inline void ObserveTurnStart() {
    Outcome& outcome = *watch.outcome;
    const PlayOptions& options = *watch.options;
    ++outcome.turns;
    if (outcome.turns == 1) {
        for (std::size_t p = 1; p < options.names.size(); ++p)
            if (Player(static_cast<int>(p)).name.view() != options.names[p])
                Fail("player " + std::to_string(p) + " is called \"" + Player(static_cast<int>(p)).name.str() +
                     "\", typed as \"" + options.names[p] + "\"");
        if (!options.names.empty() && game.numberOfPlayers != static_cast<int>(options.names.size()) - 1)
            Fail("numberOfPlayers is " + std::to_string(game.numberOfPlayers));
        if (options.slide >= 0 && game.slideOnExchangeBump != options.slide) Fail("slideOnExchangeBump differs");
        if (options.slowMode >= 0 && game.slowMode != options.slowMode) Fail("slowMode differs");
    }
    if (!options.checkEveryTurn) return;
    if (std::string broken = CheckTurnStart(outcome.turns == 1); !broken.empty()) Fail(broken);
}

}  // namespace detail

// Plays one game in this process from a fresh game record, as the program
// would with --headless --keys-text SCRIPT --seed SEED [--deck DECK].
inline Outcome PlayGame(std::string_view script, const PlayOptions& options) {
    platform::headless::HeadlessOptions hostOptions;
    hostOptions.traceLine = options.traceLine;
    if (std::string error = platform::headless::ParseKeyScript(script, hostOptions.script); !error.empty())
        throw std::invalid_argument("bad key script: " + error);
    platform::RandomSettings random{options.seed, {}};
    if (!options.deck.empty())
        if (std::string error = platform::ParseDeckList(options.deck, random.deck); !error.empty())
            throw std::invalid_argument("bad deck: " + error);

    Outcome outcome;
    // The lines are formatted in full, time stamp and all, and counted.
    if (options.trace)
        hostOptions.traceLine = [&outcome, &options](const std::string& line) {
            ++outcome.traceLines;
            if (options.traceLine) options.traceLine(line);
        };
    platform::ResetRuntime();
    platform::ConfigureRandom(random);
    SetExitProc(nullptr);
    game = GameState{};
    game.computerRows = static_cast<int16>(options.computerRows);
    if (options.beforeRun) options.beforeRun();
    {
        platform::headless::HeadlessHost headless(std::move(hostOptions));
        if (!options.trace) platform::SetTraceSink(nullptr);   // drawing runs faster without it
        BoundedHost host(headless, QuietLimitMs, options.keyLimit);
        platform::SetHost(&host);
        detail::watch = {&options, &outcome};
        turnStartObserver = detail::ObserveTurnStart;
        outcome.status = RunProgram(RunGame);
        host.Finish(outcome.status);
        turnStartObserver = nullptr;
        detail::watch = {};
        platform::SetHost(nullptr);
        outcome.hung = host.Hung();
        outcome.keysRead = host.KeysRead();
        outcome.virtualMs = headless.Now();
    }
    platform::ResetRuntime();
    outcome.won = outcome.status == 0 && outcome.broken.empty() && game.currentPlayer >= 1 &&
                  game.currentPlayer <= game.numberOfPlayers && AllTokensHome(game.currentPlayer);
    if (outcome.won)
        if (std::string broken = CheckPositions(); !broken.empty()) outcome.broken = "at the end: " + broken;
    return outcome;
}

// What went wrong with a game meant to end with a winner, "" when nothing did.
inline std::string Verdict(const Outcome& outcome) {
    if (!outcome.broken.empty()) return outcome.broken;
    if (outcome.hung) return "hang: the clock ran on without a key being read";
    if (outcome.status == 3)
        return "no winner after " + std::to_string(outcome.keysRead) + " keys (" +
               std::to_string(outcome.turns) + " turns)";
    if (!outcome.won) return "ended with status " + std::to_string(outcome.status) + " and no winner";
    return "";
}

}  // namespace soak
