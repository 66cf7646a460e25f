// A supplier of keys: whoever types for a seat that no person plays. When the
// game waits for a key and none is waiting, the keyboard asks the supplier;
// a key it gives enters the same queue as a person's and is read normally.
// The game's own folders never include this file.
#pragma once

#include <functional>
#include <optional>

#include "platform/host.h"

namespace platform {

struct SuppliedKey {
    KeyEvent key;
    double pauseMs = 0;   // typed after this long on the game clock
};

struct KeySupplier {
    // The key to type now, or nothing: the game then waits for the keyboard.
    std::function<std::optional<SuppliedKey>()> next;
    // The key was typed. A person's key that arrives during the pause is read
    // first, and the supplier is asked again when the game next waits.
    std::function<void(KeyEvent)> typed;
    // The key comes from a record instead (a journal replayed to resume a
    // game): the supplier follows the game as if it were to type it, and
    // types nothing.
    std::function<void()> follow;
};

// An empty supplier switches supplying off (as a replay of recorded keys does).
void SetKeySupplier(KeySupplier supplier);

}  // namespace platform
