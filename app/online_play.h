// Playing at an online table: the client's side. The game runs whole on
// this machine and reads the table's log as it grows, the way a resumed
// journal is read; this seat's keys go to the server and come back in the
// log. See docs/online.md.
#pragma once

#include <optional>
#include <string>

#include "hosts/headless/headless_host.h"
#include "platform/host.h"

struct OnlineOptions {
    std::string url;            // the server, or a table's link
    bool open = false;          // open a table there
    bool watch = false;         // watch without a seat
    std::string name;           // the name to sit down with
    int seats = 2, computer = 0;
    bool easy = false, slides = true, fast = true;
    std::optional<std::string> level;   // the computer types this seat's keys when the person has none
    std::vector<platform::headless::ScriptKey> script;   // this seat's keys (headless)
    bool headless = true;
    bool catchUpFast = false;   // the window: a log far ahead is read without waits or sound
};

// Joins or opens the table and plays it on the host to the game's end. The
// headless host gets the outputs; a window host shows it. Returns the exit
// status (1 when the server cannot be reached or refuses the table).
int PlayOnline(const OnlineOptions& options, platform::Host& live, platform::headless::HeadlessHost* headless);
