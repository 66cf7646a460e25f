// The game record as the JSON of --state-out.
#pragma once

#include <string>

std::string GameStateJson();
