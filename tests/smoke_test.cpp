/*
 * Checks that a player name longer than ten characters is cut.
 */
#include <gtest/gtest.h>

#include "rules/game_state.h"

TEST(GameState, NamesKeepTheirFirstTenCharacters) {
    PlayerRecord player;
    player.name = "Bartholomew the Great";
    EXPECT_EQ(player.name.view(), "Bartholome");
}
