// The game's host at an online table, whatever carries the messages (a
// socket of the program's own, the page's WebSocket): the table's log is
// typed into the game at its waits, the way a resumed journal is; this
// seat's keys go to the server and come back in the log. See docs/online.md.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

struct OnlineOptions {
    std::string url;            // the server, or a table's link
    bool open = false;          // open a table there
    bool watch = false;         // watch without a seat
    std::string name;           // the name to sit down with
    int seats = 2, computer = 0;
    std::string tableLevel = "normal";   // the computer's level at a table opened here
    bool slides = true, fast = true;
    std::optional<std::string> level;   // the computer types this seat's keys when the person has none
    std::vector<platform::headless::ScriptKey> script;   // this seat's keys (headless)
    bool headless = true;
    std::string keysSentPath;   // each key sent, written there: "N KEY" a line
    bool catchUpFast = false;   // the window: a log far ahead is read without waits or sound
    // Told where the game stands at each of its waits (entries read, the
    // seat awaited and after how many): for tests and the page.
    std::function<void(long long read, int awaitSeat, long long awaitN)> standing;
};

// What carries the messages.
class TableLink {
public:
    virtual ~TableLink() = default;
    virtual void Send(const nlohmann::json& message) = 0;
    // The next message, waiting at most waitMs; nothing when none came.
    virtual std::optional<nlohmann::json> Next(int waitMs) = 0;
    virtual bool Closed() = 0;
    virtual std::string CloseReason() = 0;
    // Connects again (with backoff) and sends hello; false when the server
    // stays out of reach.
    virtual bool Reconnect(const nlohmann::json& hello) = 0;
};

struct SeatCredential {
    std::string table;
    int seat = 0;   // 0: watching
    std::string cred;
};

// Plays the table's game on the live host once the welcome is through: waits
// for the table's description, then runs the game (again from the start of
// the log should its state differ from the server's) to its end. scriptRanOut
// is called when this seat's keys have run out (headless). Returns the
// game's status, or 1 when the table was never described.
int PlayTable(const OnlineOptions& options, platform::Host& live, TableLink& link, const SeatCredential& credential,
              std::function<void()> scriptRanOut);

// One line on the error stream (the page shows it above the canvas).
void SayOnline(const std::string& line);
