// One online table as the server keeps it: its settings, seats and log, and
// the rules of who may do what. No input or output here: the server stores
// and relays what these say, and the fuzz target drives them directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "online/protocol.h"

namespace online {

struct TableSettings {
    std::string code;
    std::uint32_t seed = 0;
    int seats = 2;       // 2..4
    int computer = 0;    // the last seats, played by the computer
    std::string level = "normal";   // the computer's: easy, normal or hard
    bool slides = true;
    bool fast = true;
};

struct Seat {
    std::string name;
    bool computerSeat = false;   // the computer's from the start
    bool taken = false;          // a person sits here (or sat, and may come back)
    std::string credHash;
    bool computerHolds = false;  // the computer plays for the person who left
    int connections = 0;         // the person's open connections
    bool elsewhere = false;      // with several servers: the person is connected at another
    bool Here() const { return connections > 0 || elsewhere; }
};

class Table {
public:
    TableSettings settings;
    std::array<Seat, 5> seats{};   // 1..4
    int opener = 1;
    bool started = false;
    bool over = false;
    int status = 0;
    std::vector<Entry> log;
    std::int64_t keys = 0;   // the keys in the log (a wait is counted in keys read)
    // The server's game: the seat it waits for after reading awaitedN
    // keys, or -1 while it works.
    int awaitedSeat = -1;
    std::int64_t awaitedN = -1;
    std::string digest;

    // A new table with its opener at seat 1.
    static Table Open(const TableSettings& settings, const std::string& openerName, const std::string& credHash);
    // Each of these returns why it is refused, or "" when done.
    std::string Join(const std::string& name, const std::string& credHash, int& seat);
    std::string CheckCredential(int seat, const std::string& credHash) const;
    // The opener starts the game: the set-up's entries are appended to
    // entries, to be stored and then added with Append.
    std::string Start(int bySeat, std::vector<Entry>& entries);
    std::string MayType(int seat, const KeyRequest& key) const;
    // A stored entry joins the log.
    void Append(const Entry& entry);
    // A change of who holds a seat takes effect for the rules as soon as it
    // is on its way to the log, so that the next change is weighed against it.
    void Change(const Entry& entry);
    void Awaits(int seat, std::int64_t n, const std::string& digest);
    // The computer takes the seat of a person gone, or gives it back: the
    // entry to store, or false when nothing changes.
    bool TakeOver(int seat, Entry& entry) const;
    bool HandBack(int seat, Entry& entry) const;
    int PeopleConnected() const;

    nlohmann::json Describe() const;   // the "table" message
    // The table apart from its log, for storage.
    nlohmann::json Save() const;
    static bool Load(const nlohmann::json& saved, Table& table);
};

// The keys the server types into the game's set-up: each seat's name (Tab
// for the computer's), the end of the list, the credits, the two options.
std::vector<std::string> SetupKeys(const Table& table);

}  // namespace online
