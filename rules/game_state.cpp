/*
 * Holds the one global game record, with a win test and a picture lookup on it.
 */
#include "rules/game_state.h"

GameState game;

bool AllTokensHome(int player) {
    const auto& tokens = game.players[player].tokens;
    return tokens[1].atHome == 1 && tokens[2].atHome == 1 && tokens[3].atHome == 1 &&
           tokens[4].atHome == 1;
}

TokenImage& SquareBackground(int player, int pathPosition) {
    // Adding 3 maps positions -3..66 to indices 0..69.
    return game.squareBackgrounds[player][pathPosition + 3];
}
