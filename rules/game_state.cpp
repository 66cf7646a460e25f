#include "rules/game_state.h"

GameState game;

PlayerRecord& Player(int player) { return game.players[player]; }

TokenRecord& Token(int player, int token) { return game.players[player].tokens[token]; }

bool AllTokensHome(int player) {
    const auto& tokens = game.players[player].tokens;
    return tokens[1].atHome == 1 && tokens[2].atHome == 1 && tokens[3].atHome == 1 &&
           tokens[4].atHome == 1;
}

TokenImage& SquareBackground(int player, int pathPosition) {
    return game.squareBackgrounds[player][pathPosition + 3];
}
