// The page at an online table (see web_online.cpp and hosts/web/online.js).
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

// Plays the table named by the arguments (--online CODE SEAT CRED [open])
// on the page to the game's end; returns its status.
int PlayOnlineInPage(platform::Host& page, const std::vector<std::string>& arguments);
