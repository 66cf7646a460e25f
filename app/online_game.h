// What the online client and the server's replica share of a table's game:
// how it is set going, which seat it awaits, and the digest of its state
// that the two compare.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/headless/key_script.h"

// A fresh run of the game dealt from the table's seed, its computer seats
// at the table's level.
// level: the computer's, 0 easy, 1 normal, 2 hard.
void PrepareTableGame(std::uint32_t seed, int level);
// The seat whose key the game awaits now: 0 during the set-up (before the
// deck is dealt), else the current player.
int AwaitedSeat();
// The game state's digest: FNV-1a 64 of its JSON without the sound and
// music switches (each screen's own), in 16 hex digits.
std::string StateDigest();
// One key of the log as the game reads it, and back; false for a key the
// table does not take.
bool TableKeyToScriptKey(const std::string& text, platform::headless::ScriptKey& key);
std::string ScriptKeyToTableKey(platform::KeyEvent key);
