// Counts the computer's keys that the game refuses, from what the game shows
// after them: a token number answered "NO", "I Can NOT Do Your Last
// Request", the wipe-out and "Try Another" warnings, the eleven's refusal
// boxes, a name asked again after its Enter, and "Problem with your last
// input" while a split that works was there to be had. Shared by the soak
// test and the tournament's long soak, so it lives in a header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "computer/moves.h"
#include "computer/player.h"
#include "rules/deck.h"
#include "rules/game_state.h"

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

}  // namespace soak
