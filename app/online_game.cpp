/*
 * Gives each run of the table's game the same start and lets two runs be compared. Seat and digest
 * are read from the global game state, so a digest means something only beside one taken after the
 * same number of keys. The key conversions keep no state.
 */
#include "app/online_game.h"

#include <cstdio>
#include <vector>

#include "app/state_json.h"
#include "online/protocol.h"
#include "platform/host.h"
#include "rules/game_state.h"

void PrepareTableGame(std::uint32_t seed, int level) {
    platform::ResetRuntime();
    platform::ConfigureRandom({seed, {}});
    game.computerRows = 0;
    game.computerLevel = static_cast<byte>(level);
}

int AwaitedSeat() { return game.deckOrder[1] == 0 ? 0 : game.currentPlayer; }

namespace {

// Cuts one "name": value field out of the one-line JSON.
void DropField(std::string& json, const std::string& name) {
    // The search starts at the comma before the name, so a first field is not found. From {"a": 1,
    // "soundOn": true, "b": 2} it leaves {"a": 1, "b": 2}; a last field ends at the brace.
    const std::string start = ", \"" + name + "\": ";
    const auto at = json.find(start);
    if (at == std::string::npos) return;
    auto end = json.find(',', at + start.size());
    if (end == std::string::npos) end = json.find('}', at + start.size());
    json.erase(at, end - at);
}

}  // namespace

std::string StateDigest() {
    std::string json = GameStateJson();
    DropField(json, "soundOn");
    DropField(json, "musicOn");
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : json) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool TableKeyToScriptKey(const std::string& text, platform::headless::ScriptKey& key) {
    if (!online::CheckTableKey(text).empty()) return false;
    std::vector<platform::headless::ScriptKey> keys;
    // Text that parses to several keys is refused: one log entry is one key.
    if (!platform::headless::ParseKeyScript(text, keys).empty() || keys.size() != 1) return false;
    key = keys[0];
    key.ahead = false;
    return !key.isBreak;
}

std::string ScriptKeyToTableKey(platform::KeyEvent key) {
    return platform::headless::FormatScriptKey({key, false, false});
}
