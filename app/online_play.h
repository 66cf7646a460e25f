// Playing at an online table: the client's side. The game runs whole on
// this machine and reads the table's log as it grows, the way a resumed
// journal is read; this seat's keys go to the server and come back in the
// log. See docs/online.md.
#pragma once

#include <optional>
#include <string>

#include "app/online_host.h"
#include "hosts/headless/headless_host.h"
#include "platform/host.h"


// Joins or opens the table and plays it on the host to the game's end. The
// headless host gets the outputs; a window host shows it. Returns the exit
// status (1 when the server cannot be reached or refuses the table).
int PlayOnline(const OnlineOptions& options, platform::Host& live, platform::headless::HeadlessHost* headless);
