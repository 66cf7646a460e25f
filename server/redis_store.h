// The tables kept in Redis, so that several servers serve any table and one
// may stop mid-game: a server keeps nothing that another cannot rebuild from
// here. See docs/online-redis.md.
//
// Under a prefix (default "zabro:"), for a table CODE:
//   PREFIX{CODE}:table  a hash: the settings, and each seat's fields "N.name",
//                       "N.cred" (the credential's digest), "N.taken", ...
//   PREFIX{CODE}:log    a stream, one entry a log entry, the i-th (from 0)
//                       with the id 0-(i+1): a key {s, k[, a]}, or the
//                       computer's change {s, c}
//   PREFIX{CODE}:lease  the holder of the table's lease, with its expiry
//   PREFIX{CODE}:wait   a stream of one entry: the wait the lease holder's
//                       game is at {s, n, d}, or its end {o}
//   PREFIX{CODE}:here:S a person sits at seat S on the server named (expires)
//   PREFIX tables       a set of the codes
//   PREFIX servers      a sorted set: each live server's address for
//                       clients, scored by when it lapses (ms since 1970)
// A table's keys share the hash tag {CODE}.
//
// Connections to Redis, all driven by the caller's Boost.Asio event loop
// (call the store from the thread that runs it): one for commands, and 64
// that wait on the logs (XREAD BLOCK), each for its share of the tables
// somebody waits on, so that an answer sends again only its share's keys. A
// lost connection is made again at the next command (a host name is looked
// up then, blocking); a wait is taken up again after a pause. Answers still
// out when the store goes are dropped.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/table_store.h"

struct redisReply;   // hiredis's

namespace server {

struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
    bool operator==(const RedisAddress&) const = default;
};

// redis://HOST[:PORT][/DB], HOST a name, an IPv4 address or [IPv6]. No value,
// and why in `why`, for anything else (another scheme, a password, a port
// out of range, text after the database's number).
std::optional<RedisAddress> ParseRedisUrl(std::string_view url, std::string* why = nullptr);

class RedisConnection;

// The wait a table's game is at, as the lease holder's game reports it: the
// seat it awaits after reading n keys, and its state's digest there; or,
// with `over` 0 or more, the game's end.
// With `changed`, none of these: the table's settings or seats changed, to
// be read again.
struct TableWait {
    int seat = -1;
    std::int64_t n = -1;   // with `over`: the log's length at the end
    std::string digest;
    int over = -1;
    bool changed = false;
    std::string id;   // the stream entry's, to wait for the next one
    bool operator==(const TableWait&) const = default;
};

class RedisStore final : public TableStore {
public:
    RedisStore(boost::asio::io_context& io, const RedisAddress& address, std::string prefix = "zabro:",
               int waitingConnections = 64);
    ~RedisStore() override;
    RedisStore(const RedisStore&) = delete;
    RedisStore& operator=(const RedisStore&) = delete;

    void Create(const TableRecord& table, Then<bool> then) override;
    void Save(const TableRecord& table, Then<bool> then) override;
    void Load(const std::string& code, Then<std::optional<TableRecord>> then) override;
    void List(Then<std::vector<std::string>> then) override;
    void Remove(const std::string& code, Then<bool> then) override;
    void Append(const std::string& code, std::int64_t count, const std::vector<LogEntry>& entries,
                Then<AppendResult> then) override;
    void Read(const std::string& code, std::int64_t from, Then<std::vector<LogEntry>> then) override;
    void Wait(const std::string& code, std::int64_t from, Then<std::vector<LogEntry>> then) override;
    void StopWaiting(const std::string& code) override;
    void TakeLease(const std::string& code, const std::string& holder, int milliseconds, Then<bool> then) override;
    void RenewLease(const std::string& code, const std::string& holder, int milliseconds, Then<bool> then) override;
    void ReleaseLease(const std::string& code, const std::string& holder, Then<bool> then) override;

    // The lease holder tells the other servers where its game waits; they
    // wait for the next (afterId: the id of the last they saw, or "" for
    // the newest there is).
    void PublishWait(const std::string& code, const TableWait& wait, Then<bool> then);
    // Answers with every entry after afterId, oldest first, once there is one.
    void WaitForWait(const std::string& code, const std::string& afterId, Then<std::vector<TableWait>> then);
    void StopWaitingForWait(const std::string& code);
    // Saves the table only if its version is `version`, then counts it up:
    // false when another server saved it meanwhile.
    void SaveIf(const TableRecord& table, std::int64_t version, Then<bool> then);
    // Somebody sits at the seat on the server `server`, for the next
    // `milliseconds`; the mark taken back when they leave (only if no other
    // server has marked the seat since); and, for each seat (1..4), the
    // server that marked it last, or "" when nobody sits there on any server.
    void MarkPresent(const std::string& code, int seat, const std::string& server, int milliseconds, Then<bool> then);
    void Unmark(const std::string& code, int seat, const std::string& server, Then<bool> then);
    void Present(const std::string& code, Then<std::array<std::string, 5>> then);
    // A server's address for clients, good for `milliseconds`; and every
    // address still good.
    void Announce(const std::string& address, int milliseconds, Then<bool> then);
    void Servers(Then<std::vector<std::string>> then);

    // A finished table: it leaves the list of tables, and its keys go after
    // `milliseconds` (for those who come back to see its end).
    void Retire(const std::string& code, std::int64_t milliseconds, Then<bool> then);

    // The Redis key of a table's log, for tools that look at it.
    std::string LogKey(const std::string& code) const { return Key(code, "log"); }

private:
    struct Waiter {
        std::int64_t from;
        Then<std::vector<LogEntry>> then;
    };
    enum Script { CreateScript, SaveScript, SaveIfScript, RemoveScript, AppendScript, RenewScript, ReleaseScript, Scripts };

    std::string Key(const std::string& code, const char* what) const;
    template <class T>
    bool Refused(const std::string& code, Then<T>& then);
    template <class T>
    void Fail(Then<T> then, std::string error);
    void Eval(Script script, std::vector<std::string> keysAndArgs, int keys,
              std::function<void(std::string error, ::redisReply* reply)> then, bool bySha = true);
    struct Watcher;
    std::size_t Shard(const std::string& code) const;
    void Pump(std::size_t shard);        // keeps an XREAD BLOCK going while anybody waits
    void Pump(const std::string& code) { Pump(Shard(code)); }
    void Interrupt(std::size_t shard);   // the waits changed: the blocked XREAD starts again
    void Interrupt(const std::string& code) { Interrupt(Shard(code)); }
    void Answered(const std::string& code, std::vector<LogEntry>&& entries, std::int64_t first);
    void WaitAnswered(const std::string& key, const redisReply* entries);

    boost::asio::io_context& io_;
    std::string prefix_;
    std::shared_ptr<RedisConnection> commands_;
    std::vector<std::unique_ptr<Watcher>> watchers_;
    std::string sha_[Scripts];
    struct WaitWaiter {
        std::string afterId;
        Then<std::vector<TableWait>> then;
    };
    std::map<std::string, std::vector<Waiter>> waiters_;
    std::map<std::string, WaitWaiter> waitWaiters_;   // one a table
    // Where the XREAD's last answer for a table's log and wait stream ended.
    std::map<std::string, std::int64_t> seenEnd_;
    std::map<std::string, std::string> seenWaitId_;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace server
