// The server's own run of a table's game (zabro --headless --replica): log
// entries come in on standard input, and it reports on standard output the
// seat it awaits, the keys its computer players type, and the end. See
// docs/online.md.
#pragma once

#include <string>

// Runs the replica to the game's end or the end of its input; the state
// JSON of its last screen goes to statePath when one is given.
int RunReplica(const std::string& statePath);
