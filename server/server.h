// The table server: the page at /, the tables' WebSocket at /ws, each
// table's log in the state folder and its game in a replica process. See
// docs/online.md.
#pragma once

#include <string>

namespace server {

struct Options {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;     // 0: any free port (the line printed names it)
    std::string stateDir;           // the tables' folder
    std::string webDir;             // the page's files; none served when empty
    std::string zabro;              // the program run as each table's replica
    double takeoverSeconds = 60;    // a person gone this long: the computer takes the seat
    double keepHours = 24;          // a table nobody is at: filed away after this long
    int maxTables = 5000;
    int maxConnections = 20000;
    double keysPerSecond = 50;      // a connection's keys, in a burst of twice as many
    double idleSeconds = 30;        // a connection at no table is closed after this long
    std::string redis;              // redis://HOST[:PORT][/DB]: the tables kept there; none: in stateDir
    std::string advertise;          // HOST:PORT clients reach this server at, told to them with --redis
    int leaseMs = 5000;             // a table's lease with --redis, renewed every third of it
};

// The state folder's default: $XDG_STATE_HOME/zabro-server, else
// ~/.local/state/zabro-server.
std::string DefaultStateDir();

// Serves until SIGINT or SIGTERM; prints one line with the address first.
// Returns the exit status.
int Run(const Options& options);

}  // namespace server
