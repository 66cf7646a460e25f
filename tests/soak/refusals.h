// Games the computer plays alone, and a count of the computer's keys that
// the game refuses, from what the game shows
// after them: a token number answered "NO", "I Can NOT Do Your Last
// Request", the wipe-out and "Try Another" warnings, the eleven's refusal
// boxes, a name asked again after its Enter, and "Problem with your last
// input" while a split that works was there to be had. Shared by the soak
// test and the tournament, so it lives in a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "computer/moves.h"
#include "computer/player.h"
#include "rules/deck.h"
#include "rules/game_state.h"
#include "tests/soak/soak_game.h"

namespace soak {

class RefusalWatch {
public:
    // The computer typed a key (Settings::typed): the next key read is its.
    void ComputerTyped(char key) {
        supplied_ = true;
        suppliedKey_ = key;
    }

    // Every trace line of the run (PlayOptions::traceLine with trace on).
    void Line(std::string_view line) {
        if (line.find(" key ") != std::string_view::npos) {
            computerKey_ = supplied_;
            lastKey_ = supplied_ ? suppliedKey_ : 0;
            supplied_ = false;
            counted_ = false;
            if (computerKey_) ++computerKeys_;
            return;
        }
        if (!computerKey_ || counted_ || !Refusal(line)) return;
        counted_ = true;
        ++refusals_;
        if (first_.empty()) first_ = std::string(line);
    }

    std::size_t ComputerKeys() const { return computerKeys_; }
    std::size_t Refusals() const { return refusals_; }
    // The first refusal's trace line, to say what it was.
    const std::string& First() const { return first_; }

    // The settings' observer that feeds the watch.
    std::function<void(char)> Observer() {
        return [this](char key) { ComputerTyped(key); };
    }

private:
    bool Refusal(std::string_view line) const {
        if (line.find(" console 74 19 ") != std::string_view::npos && line.ends_with("\"NO\"")) return true;
        for (std::string_view text : {"\"I Can NOT\"", "\"OOPS !  Try Another\"", "\"Your Last WILL\"",
                                      "\"NOT possible !!\"", "\"No ... own !!\"", "\"No Move Home!!\""})
            if (line.find(text) != std::string_view::npos) return true;
        // The name question again, straight after the name's Enter.
        if (lastKey_ == '\r' && line.find("\"Name: ______\"") != std::string_view::npos) return true;
        // The split's dead end is the only way on when no split works.
        if (line.find("\"Problem \"") != std::string_view::npos)
            return game.drawnCard >= 1 && game.drawnCard <= DeckSize && CardValueOfIndex(game.drawnCard) == 7 &&
                   !computer::LegalMoves(7).empty();
        return false;
    }

    bool supplied_ = false;
    char suppliedKey_ = 0;
    bool computerKey_ = false;
    char lastKey_ = 0;
    bool counted_ = false;
    std::size_t computerKeys_ = 0, refusals_ = 0;
    std::string first_;
};

// The key script of a game the computer plays alone: an empty first row
// hands every seat to it, then the credits and the two options.
inline std::string ComputerTableScript(int game) {
    std::string keys = "{Enter}x";
    keys += game / 2 % 2 == 0 ? 'Y' : 'N';   // slides after an exchange or a bump
    keys += 'Y';                             // fast mode
    return keys;
}

// Plays game number `game` with every seat the computer's, as settings has
// them; with a watch, the trace goes to it and the game record is checked
// at every turn.
inline Outcome PlayComputerTable(int game, int players, computer::Settings settings, RefusalWatch* watch = nullptr) {
    settings.seed = static_cast<std::uint64_t>(game) * 7919 + 17;
    PlayOptions options;
    options.seed = static_cast<std::uint32_t>(game);
    options.checkEveryTurn = watch != nullptr;
    options.computerRows = players;
    if (watch) {
        settings.typed = watch->Observer();
        options.trace = true;
        options.traceLine = [watch](const std::string& line) { watch->Line(line); };
    }
    options.beforeRun = [&] { computer::Install(settings); };
    Outcome outcome = PlayGame(ComputerTableScript(game), options);
    computer::Uninstall();
    return outcome;
}

// Every mix of the three levels over two to four seats, game by game.
inline int MixedTablePlayers(int game) { return 2 + game % 3; }
inline void SeatMixedLevels(int game, computer::Settings& settings) {
    constexpr computer::Level Levels[] = {computer::Level::Easy, computer::Level::Normal, computer::Level::Hard};
    int mix = game / 3;
    for (int p = 1; p <= MixedTablePlayers(game); ++p, mix /= 3)
        settings.seatLevels[static_cast<std::size_t>(p)] = Levels[mix % 3];
}

}  // namespace soak
