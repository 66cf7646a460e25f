// Where the server keeps its tables: each table's settings and seats, and its
// log, an ordered, append-only list of entries. The embedded default keeps
// them in the state folder; RedisStore (server/redis_store.h) keeps them in
// Redis so that several servers serve the same tables.
//
// Every answer comes through its callback, on the store's event loop, and
// never from within the call that asked: the caller's state is never changed
// under its feet. An answer's `error` is empty when it was done; otherwise it
// says why in a line for a log, and nothing was stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

// One entry of a table's log: a key typed for a seat (seat 0: the table's
// set-up, typed by the server), or, with no key, the computer taking a
// person's seat (computerOn) or handing it back.
struct LogEntry {
    int seat = 0;
    std::string key;          // as a key script writes it: "A", "{Enter}"
    bool typedAhead = false;  // typed before the screen that reads it was drawn
    bool computerOn = false;  // with no key: the computer holds the seat now
    bool IsKey() const { return !key.empty(); }
    bool operator==(const LogEntry&) const = default;
};

struct SeatRecord {
    std::string name;
    bool computerSeat = false;   // the computer's from the start
    bool taken = false;          // a person sits here (or sat, and may come back)
    bool computerHolds = false;  // the computer plays for the person who left
    std::string credHash;        // the digest of the seat's credential, never the credential
    bool operator==(const SeatRecord&) const = default;
};

// A table's settings and seats: what a server needs, besides the log, to
// serve the table.
struct TableRecord {
    std::string code;
    std::uint32_t seed = 0;
    int seats = 2;         // 2..4
    int computer = 0;      // the last seats, played by the computer
    std::string level = "normal";
    bool slides = true;
    bool fast = true;
    int opener = 1;
    bool started = false;
    bool over = false;
    int status = 0;
    std::array<SeatRecord, 5> seat{};   // 1..4; 0 unused
    std::int64_t version = 0;          // counted up by each conditional save
    bool operator==(const TableRecord&) const = default;
};

template <class T>
struct Answer {
    std::string error;   // empty: done
    T value{};
    bool Ok() const { return error.empty(); }
};

// What an append did: stored, or refused because the log did not hold
// exactly the entries the caller saw; `count` is the log's length after.
struct AppendResult {
    bool stored = false;
    std::int64_t count = 0;
};

class TableStore {
public:
    template <class T>
    using Then = std::function<void(Answer<T>)>;

    virtual ~TableStore() = default;

    // A new table: false when a table of that code is there already (and
    // nothing is changed).
    virtual void Create(const TableRecord& table, Then<bool> then) = 0;
    // The table's settings and seats as they are now (a seat taken, the game
    // started or over); its log is untouched.
    virtual void Save(const TableRecord& table, Then<bool> then) = 0;
    // No value when there is no such table.
    virtual void Load(const std::string& code, Then<std::optional<TableRecord>> then) = 0;
    // Every table's code, in no order.
    virtual void List(Then<std::vector<std::string>> then) = 0;
    // The table, its log and its lease go; true when it was there.
    virtual void Remove(const std::string& code, Then<bool> then) = 0;

    // Appends the entries, in order, only if the log holds exactly `count`
    // entries: of two servers appending after the same entry, one stores and
    // the other is told the log moved on. All the entries or none are stored.
    virtual void Append(const std::string& code, std::int64_t count, const std::vector<LogEntry>& entries,
                        Then<AppendResult> then) = 0;
    // The log's entries from `from` (0: the first) on.
    virtual void Read(const std::string& code, std::int64_t from, Then<std::vector<LogEntry>> then) = 0;
    // Answers once, with the entries from `from` on, as soon as there is at
    // least one: at once when the log already holds them, else when another
    // server (or this one) appends them; with an error at once when the log
    // cannot be read.
    virtual void Wait(const std::string& code, std::int64_t from, Then<std::vector<LogEntry>> then) = 0;
    // The table's waits end unanswered.
    virtual void StopWaiting(const std::string& code) = 0;

    // The table's lease: the one server that runs its game. Taken when nobody
    // holds it; renewed by its holder only (false for anybody else, and for a
    // lease that ran out); released by its holder when it stops cleanly.
    virtual void TakeLease(const std::string& code, const std::string& holder, int milliseconds, Then<bool> then) = 0;
    virtual void RenewLease(const std::string& code, const std::string& holder, int milliseconds, Then<bool> then) = 0;
    virtual void ReleaseLease(const std::string& code, const std::string& holder, Then<bool> then) = 0;
};

}  // namespace server
