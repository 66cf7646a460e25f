// The game record as JSON, one line, in the layout the headless runs promise.
#include "app/state_json.h"

#include <algorithm>

#include "platform/host.h"
#include "rules/game_state.h"

namespace {

void Field(std::string& out, const char* name, long value, bool first = false) {
    if (!first) out += ", ";
    out += '"';
    out += name;
    out += "\": ";
    out += std::to_string(value);
}

void Field(std::string& out, const char* name, std::string_view text) {
    out += ", \"";
    out += name;
    out += "\": ";
    out += platform::TraceString(text);
}

}  // namespace

// Only what the game has set so far: during the set-up the players are being
// named and the options asked, the deck is not shuffled and no token is
// placed yet, so the turn, the deck, the options and the tokens are left out
// until the game begins.
std::string GameStateJson() {
    const bool dealt = game.deckOrder[1] != 0;
    std::string out = "{";
    Field(out, "numberOfPlayers", game.numberOfPlayers, true);
    if (dealt) {
        Field(out, "currentPlayer", game.currentPlayer);
        Field(out, "cardValue", game.cardValue);
        Field(out, "drawnCard", game.drawnCard);
        Field(out, "deckPosition", game.deckPosition);
        Field(out, "cardsDrawn", game.cardsDrawn);
        out += ", \"deckOrder\": [";
        for (int i = 1; i <= DeckSize; ++i) {
            if (i > 1) out += ", ";
            out += std::to_string(game.deckOrder[i]);
        }
        out += "]";
        Field(out, "soundOn", game.soundOn);
        Field(out, "musicOn", game.musicOn);
        Field(out, "slowMode", game.slowMode);
        Field(out, "slideOnExchangeBump", game.slideOnExchangeBump);
    }
    out += ", \"players\": [";
    int players = std::clamp<int>(game.numberOfPlayers, 0, 4);
    for (int p = 1; p <= players; ++p) {
        const PlayerRecord& player = Player(p);
        if (p > 1) out += ", ";
        out += "{\"name\": " + platform::TraceString(player.name.view());
        if (player.tokens[1].boardSquare != 0) {   // placed: the game has begun
            Field(out, "displayName", player.displayName.view());
            Field(out, "color", player.color);
            out += ", \"tokens\": [";
            for (int t = 1; t <= 4; ++t) {
                const TokenRecord& token = player.tokens[t];
                if (t > 1) out += ", ";
                out += "{";
                Field(out, "pathPosition", token.pathPosition, true);
                Field(out, "boardSquare", token.boardSquare);
                Field(out, "inStart", token.inStart);
                Field(out, "atHome", token.atHome);
                out += "}";
            }
            out += "]";
        }
        out += "}";
    }
    out += "]}";
    return out;
}
