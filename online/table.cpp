/*
 * Applies the rules of a table's life and turns the table into JSON and back. Open and Join fill
 * the seats, then Start closes them and produces the set-up entries. The caller passes entries to
 * Append, which advances the key count, and reports through Awaits where the game waits; MayType
 * accepts a key only when both agree with the sender's count. TakeOver and HandBack merely propose
 * a change of who plays a seat, and Change makes it count.
 */
#include "online/table.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace online {
namespace {

using nlohmann::json;

// Names differing only in case are the same. The four-iterator equal also fails on unequal
// lengths, and the casts are needed because toupper is undefined for a negative char.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

bool ValidSeat(const Table& table, int seat) { return seat >= 1 && seat <= table.settings.seats; }

}  // namespace

Table Table::Open(const TableSettings& settings, const std::string& openerName, const std::string& credHash) {
    Table table;
    table.settings = settings;
    // The computer gets the highest seats: with 4 seats and 1 computer, only s > 3 is marked. The
    // computer count must stay below the seat count, or seat 1, the opener's, would be marked too.
    for (int s = 1; s <= settings.seats; ++s)
        table.seats[static_cast<std::size_t>(s)].computerSeat = s > settings.seats - settings.computer;
    Seat& first = table.seats[1];
    first.name = openerName;
    first.taken = true;
    first.credHash = credHash;
    return table;
}

std::string Table::Join(const std::string& name, const std::string& credHash, int& seat) {
    if (started) return "the game has started: no seat is free";
    if (std::string why = CheckName(name); !why.empty()) return why;
    // All seats are compared before one is given out, so a namesake in a later seat is still
    // found. A refusal leaves seat unwritten.
    for (int s = 1; s <= settings.seats; ++s)
        if (seats[static_cast<std::size_t>(s)].taken && SameName(seats[static_cast<std::size_t>(s)].name, name))
            return "that name is taken at this table";
    for (int s = 1; s <= settings.seats; ++s) {
        Seat& free = seats[static_cast<std::size_t>(s)];
        if (free.computerSeat || free.taken) continue;
        free.name = name;
        free.taken = true;
        free.credHash = credHash;
        seat = s;
        return {};
    }
    return "every seat is taken";
}

std::string Table::CheckCredential(int seat, const std::string& credHash) const {
    if (!ValidSeat(*this, seat)) return "no such seat";
    const Seat& held = seats[static_cast<std::size_t>(seat)];
    // An empty stored hash is refused before the comparison, since an empty argument would
    // otherwise match it.
    if (!held.taken || held.credHash.empty() || held.credHash != credHash) return "wrong seat credential";
    return {};
}

std::string Table::Start(int bySeat, std::vector<Entry>& entries) {
    if (started) return "the game has started already";
    if (bySeat != opener) return "only the table's opener starts the game";
    for (int s = 1; s <= settings.seats; ++s) {
        const Seat& seat = seats[static_cast<std::size_t>(s)];
        if (!seat.computerSeat && !seat.taken) return "a seat is still free";
    }
    // Set before the caller has stored the entries, so a second Start or a late Join is refused at
    // once. The log and keys stay as they were until Append.
    started = true;
    for (const std::string& key : SetupKeys(*this)) entries.push_back({0, key, false});
    return {};
}

std::string Table::MayType(int seat, const KeyRequest& key) const {
    if (!ValidSeat(*this, seat) || seats[static_cast<std::size_t>(seat)].computerSeat) return "you hold no seat";
    if (!started) return "the game has not started";
    if (over) return "the game is over";
    if (seats[static_cast<std::size_t>(seat)].computerHolds) return "the computer holds your seat";
    if (awaitedSeat < 0) return "the game is busy; try again";
    // Both counts must match the sender's. With keys and awaitedN at 12, a key sent with n 12
    // passes; once it is appended keys is 13, so a repeat with 12 fails, and 13 fails too until
    // Awaits reports 13. Testing this before the turn tells a client that lags behind so, rather
    // than that it is out of turn.
    if (key.n != keys || awaitedN != key.n) return "the table moved on";
    if (awaitedSeat != seat) return "it is not your turn";
    return CheckTableKey(key.key);
}

void Table::Append(const Entry& entry) {
    log.push_back(entry);
    if (entry.IsKey()) ++keys;
}

void Table::Change(const Entry& entry) {
    // Key entries pass through without effect. The bounds keep the index inside the array, leaving
    // out seat 0 of the set-up.
    if (!entry.IsKey() && entry.seat >= 1 && entry.seat <= 4)
        seats[static_cast<std::size_t>(entry.seat)].computerHolds = entry.computerOn;
}

void Table::Awaits(int seat, std::int64_t n, const std::string& stateDigest) {
    awaitedSeat = seat;
    awaitedN = n;
    digest = stateDigest;
}

// Changes nothing in the table: until the entry goes through Change, a second call would propose
// the same takeover again.
bool Table::TakeOver(int seat, Entry& entry) const {
    if (!ValidSeat(*this, seat) || !started || over) return false;
    const Seat& held = seats[static_cast<std::size_t>(seat)];
    if (held.computerSeat || !held.taken || held.computerHolds) return false;
    entry = {seat, {}, true};
    return true;
}

bool Table::HandBack(int seat, Entry& entry) const {
    if (!ValidSeat(*this, seat) || over) return false;
    if (!seats[static_cast<std::size_t>(seat)].computerHolds) return false;
    entry = {seat, {}, false};
    return true;
}

int Table::PeopleConnected() const {
    int people = 0;
    // Counts seats, not connections: one person with three connections adds 1. People connected
    // elsewhere are left out, although Here() includes them.
    for (const Seat& seat : seats) people += seat.connections > 0 ? 1 : 0;
    return people;
}

json Table::Describe() const {
    json list = json::array();
    for (int s = 1; s <= settings.seats; ++s) {
        const Seat& seat = seats[static_cast<std::size_t>(s)];
        list.push_back({{"seat", s},
                        {"name", seat.computerSeat ? "" : seat.name},
                        {"kind", seat.computerSeat ? "computer" : "person"},
                        {"here", seat.Here()},
                        {"computer", seat.computerHolds}});
    }
    return {{"t", "table"},   {"table", settings.code}, {"seed", settings.seed},
            {"level", settings.level}, {"slides", settings.slides},
            {"fast", settings.fast}, {"opener", opener}, {"started", started}, {"over", over},
            {"seats", list}};
}

// Unlike Describe, this keeps the credential hashes, so that people can return to their seats
// after a Load. Who holds a seat for the moment is not written; that follows from the change
// entries in the log.
json Table::Save() const {
    json list = json::array();
    for (int s = 1; s <= settings.seats; ++s) {
        const Seat& seat = seats[static_cast<std::size_t>(s)];
        list.push_back({{"name", seat.name}, {"computerSeat", seat.computerSeat}, {"taken", seat.taken},
                        {"cred", seat.credHash}});
    }
    return {{"code", settings.code}, {"seed", settings.seed},   {"seats", settings.seats},
            {"computer", settings.computer}, {"level", settings.level}, {"slides", settings.slides},
            {"fast", settings.fast}, {"opener", opener}, {"started", started}, {"over", over},
            {"status", status}, {"list", list}};
}

bool Table::Load(const json& saved, Table& table) {
    try {
        // Starts from defaults, so log, keys, computerHolds and the awaited position are empty
        // until the log's entries are put through Append and Change. After a false return the
        // table may be half filled and must be dropped.
        table = Table{};
        TableSettings& s = table.settings;
        s.code = saved.at("code").get<std::string>();
        s.seed = saved.at("seed").get<std::uint32_t>();
        s.seats = saved.at("seats").get<int>();
        s.computer = saved.at("computer").get<int>();
        s.level = saved.at("level").get<std::string>();
        s.slides = saved.at("slides").get<bool>();
        s.fast = saved.at("fast").get<bool>();
        table.opener = saved.at("opener").get<int>();
        table.started = saved.at("started").get<bool>();
        table.over = saved.at("over").get<bool>();
        table.status = saved.at("status").get<int>();
        const json& list = saved.at("list");
        // Checked before the loop, because seats is used there as an index into an array that ends
        // at 4. Requiring computer below seats leaves at least one person.
        if (!IsCode(s.code) || s.seats < 2 || s.seats > 4 || s.computer < 0 || s.computer >= s.seats ||
            !list.is_array() || list.size() != static_cast<std::size_t>(s.seats))
            return false;
        for (int i = 1; i <= s.seats; ++i) {
            const json& one = list.at(static_cast<std::size_t>(i - 1));
            Seat& seat = table.seats[static_cast<std::size_t>(i)];
            seat.name = one.at("name").get<std::string>();
            seat.computerSeat = one.at("computerSeat").get<bool>();
            seat.taken = one.at("taken").get<bool>();
            seat.credHash = one.at("cred").get<std::string>();
        }
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Each character of a name is a key of its own. For Ann at seat 1, the computer at seat 2, slides
// on and fast off the result is A, n, n, {Enter}, {Tab}, {Enter}, {Enter}, space, Y, N: ten keys.
// The order must follow the questions of the set-up, as the keys carry no other sign of what they
// answer.
std::vector<std::string> SetupKeys(const Table& table) {
    std::vector<std::string> keys;
    for (int s = 1; s <= table.settings.seats; ++s) {
        const Seat& seat = table.seats[static_cast<std::size_t>(s)];
        if (seat.computerSeat) {
            keys.push_back("{Tab}");
        } else {
            for (char c : seat.name) keys.emplace_back(1, c);
        }
        keys.push_back("{Enter}");
    }
    if (table.settings.seats < 4) keys.push_back("{Enter}");   // the empty row ends the list
    keys.push_back(" ");                                        // the credits
    keys.push_back(table.settings.slides ? "Y" : "N");
    keys.push_back(table.settings.fast ? "Y" : "N");
    return keys;
}

}  // namespace online
