// The page's games keep their journals in the browser's local storage, as
// the window's do in the state folder: the same text, the same question when
// the page opens on an unfinished game, the same names for games filed away.
#pragma once

#include "platform/host.h"

namespace platform::web {

// Runs the program on the page with its journal, resuming an unfinished
// game when the player says so; a new game is played from these settings
// (a seed is picked when the address names none).
int PlayInPage(Host& page, const RandomSettings& address);

}  // namespace platform::web
