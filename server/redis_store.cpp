/*
 * Stores game tables, their logs, leases and presence marks in Redis, asynchronously on an Asio
 * event loop. AsioAdapter tells hiredis when its socket is ready, and RedisConnection queues
 * commands on it and reconnects with the first command after a loss. RedisStore sends ordinary
 * commands and scripts over one connection and keeps blocking XREADs on others, with table codes
 * spread over them by hash. Waits are recorded in maps, Pump builds an XREAD from them, and
 * Answered or WaitAnswered hands out the result before Pump runs again. No lock guards this state,
 * so calls and callbacks must not run at the same time.
 */
#include "server/redis_store.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <deque>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <hiredis/async.h>
#include <hiredis/hiredis.h>

namespace server {

namespace asio = boost::asio;

// ---------------------------------------------------------------------------
// hiredis's asynchronous context driven by Asio: hiredis says when it wants
// to read or write its socket, the descriptor waits for that, and hiredis
// does the reading and writing itself.

namespace {

// Connects hiredis's event hooks to a descriptor on the same socket. It must be owned by a
// shared_ptr before a hook fires, because Arm calls shared_from_this(). Outstanding waits share
// the ownership, so the adapter can outlive the connection's own pointer to it.
class AsioAdapter : public std::enable_shared_from_this<AsioAdapter> {
public:
    AsioAdapter(asio::io_context& io, redisAsyncContext* ac) : ac_(ac), socket_(io, ac->c.fd) {
        ac->ev.data = this;
        ac->ev.addRead = [](void* self) { static_cast<AsioAdapter*>(self)->Want(read_, true); };
        ac->ev.delRead = [](void* self) { static_cast<AsioAdapter*>(self)->Want(read_, false); };
        ac->ev.addWrite = [](void* self) { static_cast<AsioAdapter*>(self)->Want(write_, true); };
        ac->ev.delWrite = [](void* self) { static_cast<AsioAdapter*>(self)->Want(write_, false); };
        ac->ev.cleanup = [](void* self) { static_cast<AsioAdapter*>(self)->Detach(); };
    }
    ~AsioAdapter() { Detach(); }

private:
    // wanted is what hiredis last asked for; waiting says that an async_wait is out. Keeping them
    // apart limits each direction to one outstanding wait, however often hiredis repeats its
    // request.
    struct Direction {
        bool wanted = false;
        bool waiting = false;
    };
    static constexpr int read_ = 0, write_ = 1;

    // Withdrawing a request does not cancel a wait already out. That wait still calls hiredis once
    // when it completes, and Arm then declines to renew it.
    void Want(int which, bool wanted) {
        direction_[which].wanted = wanted;
        if (wanted) Arm(which);
    }
    void Arm(int which) {
        Direction& d = direction_[which];
        if (!ac_ || !d.wanted || d.waiting) return;
        d.waiting = true;
        const auto type = which == read_ ? asio::posix::stream_descriptor::wait_read
                                         : asio::posix::stream_descriptor::wait_write;
        // The captured self keeps the adapter alive through the handler. The hiredis call inside
        // can free the context, which detaches this adapter, and the Arm that follows still reads
        // its members.
        socket_.async_wait(type, [self = shared_from_this(), which](const boost::system::error_code& error) {
            self->direction_[which].waiting = false;
            // A cancelled wait arrives here with an error, and after Detach there is no context
            // left to hand the event to.
            if (error || !self->ac_) return;
            if (which == read_)
                redisAsyncHandleRead(self->ac_);
            else
                redisAsyncHandleWrite(self->ac_);
            self->Arm(which);   // unless hiredis let go of the context meanwhile
        });
    }
    // hiredis frees the context (and closes the socket) itself.
    void Detach() {
        // Both hiredis's cleanup hook and the destructor come here, so the second call must find
        // nothing to do.
        if (!ac_) return;
        ac_->ev.data = nullptr;
        ac_ = nullptr;
        boost::system::error_code ignored;
        // Cancelling ends the outstanding waits, and release() gives up the file descriptor
        // without closing it. Without the release the descriptor's destructor would close a number
        // that hiredis closes too, and which may by then belong to another socket.
        socket_.cancel(ignored);
        socket_.release();
    }

    redisAsyncContext* ac_;
    asio::posix::stream_descriptor socket_;
    Direction direction_[2];
};

}  // namespace

// One connection to Redis: commands go out in order and their replies come
// back to their callbacks, on the event loop; a reply of nullptr means the
// connection was lost (or never made), with its reason.
class RedisConnection {
public:
    using Reply = std::function<void(redisReply* reply, const std::string& lost)>;

    RedisConnection(asio::io_context& io, RedisAddress address, std::vector<std::string> onConnect = {},
                    Reply onConnectReply = nullptr)
        : io_(io), address_(std::move(address)), onConnect_(std::move(onConnect)),
          onConnectReply_(std::move(onConnectReply)) {}

    ~RedisConnection() {
        // Must be set before the free: redisAsyncFree runs the callbacks of unanswered commands
        // with a null reply, and closing_ makes them drop it instead of calling into an owner that
        // is going away.
        closing_ = true;
        if (ac_) redisAsyncFree(ac_);
    }

    // Connects on first use and again after a loss, so callers need no connect step. A failure is
    // answered through the event loop rather than from inside this call, so the caller can finish
    // its own bookkeeping first.
    void Command(const std::vector<std::string>& args, Reply then) {
        if (!ac_ && !Connect()) {
            Later(std::move(then), lastError_);
            return;
        }
        Send(args, std::move(then));
    }

private:
    // Travels through hiredis as a plain pointer. The reply callback owns and frees it once the
    // command is queued; if queueing fails, Send frees it.
    struct Pending {
        RedisConnection* connection;
        Reply then;
    };

    // An answer with no reply, from the event loop, unless this connection has gone by then.
    void Later(Reply then, std::string why) {
        asio::post(io_, [then = std::move(then), why = std::move(why), alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) then(nullptr, why);
        });
    }

    // A true result means that connecting has begun, not that Redis answered. Commands may be
    // queued straight away, and a later failure reaches them as a null reply.
    bool Connect() {
        redisAsyncContext* ac = redisAsyncConnect(address_.host.c_str(), address_.port);
        if (!ac) {
            lastError_ = "cannot reach Redis";
            return false;
        }
        // hiredis reports an immediate failure inside a context that still has to be freed; the
        // message is copied out first.
        if (ac->err) {
            lastError_ = std::string("cannot reach Redis: ") + ac->errstr;
            redisAsyncFree(ac);
            return false;
        }
        ac_ = ac;
        ac->data = this;
        // The adapter has to exist before the connect callback is set, because hiredis asks for a
        // write event at that moment to learn that the socket has connected.
        adapter_ = std::make_shared<AsioAdapter>(io_, ac);
        redisAsyncSetConnectCallback(ac, [](const redisAsyncContext* c, int status) {
            if (status != REDIS_OK) static_cast<RedisConnection*>(c->data)->Lost(c);
        });
        redisAsyncSetDisconnectCallback(
            ac, [](const redisAsyncContext* c, int) { static_cast<RedisConnection*>(c->data)->Lost(c); });
        // Ahead of anything else on this connection, in this order.
        if (address_.db != 0) Send({"SELECT", std::to_string(address_.db)}, nullptr);
        // Passed as copies, not moved, because the same command is sent again after every
        // reconnection.
        if (!onConnect_.empty()) Send(onConnect_, onConnectReply_);
        return true;
    }

    // Serves both a failed connect and a later disconnect. Clearing ac_ is what makes the next
    // Command open a new connection.
    void Lost(const redisAsyncContext* c) {
        lastError_ = std::string("lost Redis: ") + (c->errstr[0] ? c->errstr : "the connection closed");
        ac_ = nullptr;   // hiredis frees it once this returns
    }

    // Lengths go along with the pointers, so values may hold spaces or zero bytes. The pointers
    // need to last just for the call, since hiredis formats the command into its own buffer before
    // returning.
    void Send(const std::vector<std::string>& args, Reply then) {
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* pending = new Pending{this, std::move(then)};
        const int sent = redisAsyncCommandArgv(
            ac_,
            [](redisAsyncContext* c, void* reply, void* data) {
                // Takes the record back from hiredis, so it is freed on every path out of this
                // callback.
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                RedisConnection* self = p->connection;
                // Commands such as SELECT are sent with no callback, so then can be empty.
                if (self->closing_ || !p->then) return;
                p->then(static_cast<redisReply*>(reply),
                        reply ? std::string() : (c->errstr[0] ? std::string("lost Redis: ") + c->errstr
                                                              : self->lastError_));
            },
            pending, static_cast<int>(argv.size()), argv.data(), lengths.data());
        // hiredis refuses commands while it is tearing the context down, for instance one sent
        // from a callback that has just been told of the loss. The record was not taken over, so
        // it is freed here and the caller gets a posted answer.
        if (sent != REDIS_OK) {
            Reply again = std::move(pending->then);
            delete pending;
            if (again) Later(std::move(again), "Redis is disconnecting");
        }
    }

    asio::io_context& io_;
    RedisAddress address_;
    std::vector<std::string> onConnect_;
    Reply onConnectReply_;
    redisAsyncContext* ac_ = nullptr;
    std::shared_ptr<AsioAdapter> adapter_;
    std::string lastError_ = "cannot reach Redis";
    bool closing_ = false;
    // Its value is not read. Posted answers hold a weak_ptr to it and find it expired once this
    // object is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------

std::optional<RedisAddress> ParseRedisUrl(std::string_view url, std::string* why) {
    // Stores the reason when the caller wants one and yields the empty result, so each refusal
    // below is a single return.
    auto refuse = [&](const char* reason) -> std::optional<RedisAddress> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const std::string_view scheme = "redis://";
    if (url.substr(0, scheme.size()) != scheme) return refuse("a Redis address starts with redis://");
    std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    // Without a slash find gives npos, and substr then takes the whole rest. After the scheme,
    // "cache:6380/2" splits into "cache:6380" and "2", giving port 6380 and database 2.
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (authority.find('@') != std::string_view::npos) return refuse("a Redis address takes no user or password");
    RedisAddress address;
    std::string_view port;
    // Brackets keep the colons of an IPv6 address apart from the colon before the port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return refuse("an IPv6 address in brackets lacks its ]");
        address.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return refuse("text after the address's ]");
        if (!after.empty()) port = after.substr(1);
        if (after == ":") return refuse("the port is missing after the colon");
    } else {
        // Splits at the first colon, so an IPv6 address without brackets leaves text in the port
        // that the number check refuses, or an empty host.
        const std::size_t colon = authority.find(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return refuse("the port is missing after the colon");
        }
    }
    if (address.host.empty()) return refuse("the Redis address names no host");
    for (char c : address.host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_'))
            return refuse("the host holds a character no host name or address has");
    // At most nine digits keeps the value within an int, 999999999 being the largest. from_chars
    // stops quietly at the first other character and accepts a minus sign, hence the tests of the
    // end pointer and of value >= 0.
    auto number = [](std::string_view text, int& value, int most) {
        if (text.empty() || text.size() > 9) return false;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= most;
    };
    // An absent port keeps the record's default. Zero lies within the helper's range, so it is
    // refused separately.
    if (!port.empty() && (!number(port, address.port, 65535) || address.port == 0))
        return refuse("the port is a number from 1 to 65535");
    // Both a missing path and a bare trailing slash leave the database at its default.
    if (!path.empty() && !number(path, address.db, 65535))
        return refuse("the database, after the /, is a number");
    return address;
}

// ---------------------------------------------------------------------------
// The scripts: each runs whole, with no other command between its steps.

namespace {

// KEYS: table, tables set. ARGV: code, then the hash's fields and values.
const char* const CreateLua = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
redis.call('HSET', KEYS[1], unpack(ARGV, 2))
redis.call('SADD', KEYS[2], ARGV[1])
return 1)";
// KEYS: table. ARGV: the hash's fields and values.
const char* const SaveLua = R"(
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
redis.call('HSET', KEYS[1], unpack(ARGV))
return 1)";
// KEYS: table. ARGV: the version the caller read, then the hash's fields and values.
const char* const SaveIfLua = R"(
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
if tonumber(redis.call('HGET', KEYS[1], 'version') or '0') ~= tonumber(ARGV[1]) then return 0 end
redis.call('HSET', KEYS[1], unpack(ARGV, 2))
redis.call('HINCRBY', KEYS[1], 'version', 1)
return 1)";
// KEYS: table, log, lease, tables set, then the other keys of the table. ARGV: code.
const char* const RemoveLua = R"(
local was = redis.call('EXISTS', KEYS[1])
redis.call('DEL', KEYS[1], KEYS[2], KEYS[3], unpack(KEYS, 5))
redis.call('SREM', KEYS[4], ARGV[1])
return was)";
// KEYS: log, table. ARGV: the count the caller saw, then four a entry: seat,
// field, value, typed-ahead ("1" or "").
const char* const AppendLua = R"(
if redis.call('EXISTS', KEYS[2]) == 0 then return {-1, 0} end
local n = redis.call('XLEN', KEYS[1])
if n ~= tonumber(ARGV[1]) then return {0, n} end
for i = 2, #ARGV, 4 do
  n = n + 1
  if ARGV[i + 3] == '1' then
    redis.call('XADD', KEYS[1], '0-' .. n, 's', ARGV[i], ARGV[i + 1], ARGV[i + 2], 'a', '1')
  else
    redis.call('XADD', KEYS[1], '0-' .. n, 's', ARGV[i], ARGV[i + 1], ARGV[i + 2])
  end
end
return {1, n})";
// KEYS: lease. ARGV: holder, milliseconds.
const char* const RenewLua = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end
return 0)";
// KEYS: a lease (or a seat's mark of presence). ARGV: its holder.
const char* const ReleaseLua = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0)";
// Eval and the loading loop index this array by Script, so its order must match that enumeration.
const char* const ScriptText[] = {CreateLua, SaveLua, SaveIfLua, RemoveLua, AppendLua, RenewLua, ReleaseLua};

// Copies by length, so the text may contain zero bytes. Use it on replies that carry text: an
// integer or nil reply has no str to copy.
std::string ReplyText(const redisReply* r) { return std::string(r->str, r->len); }

bool IsError(const redisReply* reply, std::string& error) {
    if (reply->type != REDIS_REPLY_ERROR) return false;
    error = "Redis refused: " + ReplyText(reply);
    return true;
}

std::string Flag(bool b) { return b ? "1" : "0"; }

// Gives a flat list of field, value, field, value, as HSET takes it. ParseTable reads the same
// names back, so the two must change together. Seats carry their number in front, as in "2.name".
// The version is left out on purpose: SaveIf's script alone advances it, and a plain save keeps
// it.
std::vector<std::string> TableFields(const TableRecord& t) {
    std::vector<std::string> f = {"seed",    std::to_string(t.seed), "seats",   std::to_string(t.seats),
                                  "computer", std::to_string(t.computer), "level", t.level,
                                  "slides",  Flag(t.slides),          "fast",    Flag(t.fast),
                                  "opener",  std::to_string(t.opener), "started", Flag(t.started),
                                  "over",    Flag(t.over),            "status",  std::to_string(t.status)};
    for (int s = 1; s <= 4; ++s) {
        const SeatRecord& seat = t.seat[s];
        const std::string n = std::to_string(s) + ".";
        for (auto& [name, value] : {std::pair{"name", seat.name}, std::pair{"cred", seat.credHash},
                                    std::pair{"taken", Flag(seat.taken)},
                                    std::pair{"cseat", Flag(seat.computerSeat)},
                                    std::pair{"chold", Flag(seat.computerHolds)}}) {
            f.push_back(n + name);
            f.push_back(value);
        }
    }
    return f;
}

template <class Int>
bool ToInt(const std::string& text, Int& value) {
    // The whole text has to be a number: "12a" returns false, though value has then already become
    // 12. Empty text fails too and leaves value as it was.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseTable(const std::string& code, const redisReply* r, TableRecord& t, std::string& error) {
    t = TableRecord{};
    t.code = code;
    std::map<std::string, std::string> f;
    for (std::size_t i = 0; i + 1 < r->elements; i += 2)
        f[ReplyText(r->element[i])] = ReplyText(r->element[i + 1]);
    // Looking up an absent field gives empty text, so a missing number makes the record invalid,
    // while missing flags below read as false.
    bool ok = ToInt(f["seed"], t.seed) && ToInt(f["seats"], t.seats) && ToInt(f["computer"], t.computer) &&
              ToInt(f["opener"], t.opener) && ToInt(f["status"], t.status);
    t.level = f["level"].empty() ? "normal" : f["level"];
    t.slides = f["slides"] == "1";
    t.fast = f["fast"] == "1";
    t.started = f["started"] == "1";
    t.over = f["over"] == "1";
    for (int s = 1; s <= 4; ++s) {
        const std::string n = std::to_string(s) + ".";
        SeatRecord& seat = t.seat[s];
        seat.name = f[n + "name"];
        seat.credHash = f[n + "cred"];
        seat.taken = f[n + "taken"] == "1";
        seat.computerSeat = f[n + "cseat"] == "1";
        seat.computerHolds = f[n + "chold"] == "1";
    }
    // A table not yet saved through SaveIf has no version field, and the record then keeps its
    // default version. One that is present must be a number.
    if (!f["version"].empty()) ok = ok && ToInt(f["version"], t.version);
    ok = ok && t.seats >= 2 && t.seats <= 4;
    if (!ok) error = "table " + code + " in Redis is not a table's record";
    return ok;
}

// XRANGE's or one stream of XREAD's entries: [[id, [field, value, ...]], ...],
// the first of them the log's entry `first`.
bool ParseEntries(const redisReply* r, std::int64_t first, std::vector<LogEntry>& entries, std::string& error) {
    if (r->type != REDIS_REPLY_ARRAY) {
        error = "a log in Redis answered with no entries";
        return false;
    }
    // Log ids count from 1 while entries count from 0. With first 5, the answer's first element
    // must have id "0-6" and the next "0-7"; a gap, another order or another id form ends the
    // parse.
    for (std::size_t i = 0; i < r->elements; ++i) {
        const redisReply* e = r->element[i];
        std::int64_t seq = 0;
        // An element of the wrong shape gets an empty id, which fails the test below before its
        // second part is touched.
        const std::string id = e->type == REDIS_REPLY_ARRAY && e->elements == 2 ? ReplyText(e->element[0]) : "";
        if (id.rfind("0-", 0) != 0 || !ToInt(id.substr(2), seq) || seq != first + static_cast<std::int64_t>(i) + 1) {
            error = "the log in Redis is not in order at entry " + std::to_string(first + i);
            return false;
        }
        const redisReply* fields = e->element[1];
        LogEntry entry;
        bool hasSeat = false, hasWhat = false;
        for (std::size_t j = 0; fields->type == REDIS_REPLY_ARRAY && j + 1 < fields->elements; j += 2) {
            const std::string name = ReplyText(fields->element[j]);
            const std::string value = ReplyText(fields->element[j + 1]);
            // The names are those AppendLua writes: "s" seat, "k" a key, "c" the computer switch,
            // "a" typed ahead. Unknown names are skipped. An entry needs a valid seat and either a
            // non-empty key or the switch.
            if (name == "s") hasSeat = ToInt(value, entry.seat);
            if (name == "k") entry.key = value, hasWhat = !value.empty();
            if (name == "c") entry.computerOn = value == "1", hasWhat = true;
            if (name == "a") entry.typedAhead = value == "1";
        }
        if (!hasSeat || !hasWhat || entry.seat < 0 || entry.seat > 4) {
            error = "entry " + std::to_string(first + i) + " of a log in Redis is not a log entry";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// A wait stream's entries, as XRANGE or one stream of XREAD gives them.
std::vector<TableWait> ParseWaits(const redisReply* r) {
    std::vector<TableWait> waits;
    // Unlike ParseEntries this skips malformed entries instead of failing, and a null or non-array
    // reply gives an empty list.
    for (std::size_t i = 0; r && r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i) {
        const redisReply* e = r->element[i];
        if (e->type != REDIS_REPLY_ARRAY || e->elements != 2 || e->element[1]->type != REDIS_REPLY_ARRAY) continue;
        TableWait wait;
        wait.id = ReplyText(e->element[0]);
        const redisReply* fields = e->element[1];
        for (std::size_t j = 0; j + 1 < fields->elements; j += 2) {
            const std::string name = ReplyText(fields->element[j]), value = ReplyText(fields->element[j + 1]);
            if (name == "s") ToInt(value, wait.seat);
            if (name == "n") ToInt(value, wait.n);
            if (name == "d") wait.digest = value;
            if (name == "o") ToInt(value, wait.over);
            // The mere presence of "t" sets the flag; its value is not looked at.
            if (name == "t") wait.changed = true;
        }
        waits.push_back(std::move(wait));
    }
    return waits;
}

// Key puts the code between braces and WaitAnswered cuts it out again, so braces and colons must
// stay out of it. The cast is needed because isalnum is undefined for negative char values.
bool ValidCode(const std::string& code) {
    if (code.empty() || code.size() > 64) return false;
    for (char c : code)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

// One waiting connection and the state of its XREAD.
struct RedisStore::Watcher {
    explicit Watcher(asio::io_context& io) : retry(io) {}
    std::shared_ptr<RedisConnection> connection;
    bool answering = false;     // its XREAD's answer is being handed out
    bool reading = false;       // an XREAD is out
    bool readIsStale = false;   // ...for waits that have changed since
    long long id = -1;          // the connection's CLIENT ID
    // Counts the repeated CLIENT UNBLOCK attempts against one XREAD; Pump sets it back to zero for
    // the next.
    int unblockTries = 0;
    // Serves two delays that do not overlap: repeating an unblock while an XREAD is out, and
    // sending the XREAD again after a failure, when none is.
    asio::steady_timer retry;
};

RedisStore::RedisStore(asio::io_context& io, const RedisAddress& address, std::string prefix, int waitingConnections)
    : io_(io), prefix_(std::move(prefix)) {
    commands_ = std::make_shared<RedisConnection>(io, address);
    // At least one waiting connection is made even when zero or fewer are asked for; Shard divides
    // by their number.
    for (int i = 0; i < std::max(waitingConnections, 1); ++i) {
        auto watcher = std::make_unique<Watcher>(io);
        // The size before the push is the index this watcher will get, and the callback below
        // finds it by that index.
        const std::size_t shard = watchers_.size();
        // Each waiting connection tells its id at each connection, for CLIENT UNBLOCK.
        watcher->connection = std::make_shared<RedisConnection>(
            io, address, std::vector<std::string>{"CLIENT", "ID"},
            [this, shard, alive = std::weak_ptr<bool>(alive_)](redisReply* reply, const std::string&) {
                if (alive.expired() || !reply || reply->type != REDIS_REPLY_INTEGER) return;
                Watcher& w = *watchers_[shard];
                // A reconnection gives the connection a new id in Redis. CLIENT ID is therefore
                // repeated each time and overwrites the old one, which would no longer name this
                // connection.
                w.id = reply->integer;
                if (w.reading && w.readIsStale) Interrupt(shard);   // asked for before the id was known
            });
        watchers_.push_back(std::move(watcher));
    }
    // Loading is not waited for. Until a script's hash arrives, Eval sends its full text, and a
    // failed load just leaves it doing so.
    for (int s = 0; s < Scripts; ++s)
        commands_->Command({"SCRIPT", "LOAD", ScriptText[s]},
                           [this, s, alive = std::weak_ptr<bool>(alive_)](redisReply* reply, const std::string&) {
                               if (!alive.expired() && reply && reply->type == REDIS_REPLY_STRING)
                                   sha_[s] = ReplyText(reply);
                           });
}

// Keeps a table on one waiting connection for the life of the store, so its waits meet in the same
// XREAD. The hash is used within this process and not stored, so it may differ between servers.
std::size_t RedisStore::Shard(const std::string& code) const {
    return std::hash<std::string>{}(code) % watchers_.size();
}

RedisStore::~RedisStore() {
    // Goes first, so callbacks set off by the teardown below find the store gone.
    alive_.reset();
    // The connections' own pending replies are dropped unanswered.
    watchers_.clear();
    commands_.reset();
}

std::string RedisStore::Key(const std::string& code, const char* what) const {
    // With prefix "g:" and code "AB12" the log's key is "g:{AB12}:log". Redis Cluster hashes just
    // the part in braces, which puts one table's keys in the same slot.
    return prefix_ + "{" + code + "}:" + what;
}

template <class T>
void RedisStore::Fail(Then<T> then, std::string error) {
    // Posted rather than called, so a refused request answers after the call has returned, as a
    // real one does.
    asio::post(io_, [then = std::move(then), error = std::move(error), alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) then(Answer<T>{error, T{}});
    });
}

template <class T>
bool RedisStore::Refused(const std::string& code, Then<T>& then) {
    // Takes then by reference and moves it away only when refusing. After false the caller still
    // holds it; after true the answer is already on its way and the caller must simply return.
    if (ValidCode(code)) return false;
    Fail(std::move(then), "a table's code is 1 to 64 letters, digits, - and _");
    return true;
}

// The first keys strings become KEYS in the script and the rest ARGV. then gets either an error
// text with a null reply, or an empty text with a reply that is not an error.
void RedisStore::Eval(Script script, std::vector<std::string> keysAndArgs, int keys,
                      std::function<void(std::string, redisReply*)> then, bool bySha) {
    // Uses the short form once the hash is known. The resend after NOSCRIPT passes false, so it
    // sends the text and cannot come back a second time for the same reason.
    bySha = bySha && !sha_[script].empty();
    std::vector<std::string> command = {bySha ? "EVALSHA" : "EVAL", bySha ? sha_[script] : ScriptText[script],
                                        std::to_string(keys)};
    command.insert(command.end(), keysAndArgs.begin(), keysAndArgs.end());
    // The strings were copied into the command above, so the originals can move into the callback,
    // where they wait in case the script must be sent again.
    commands_->Command(command, [this, script, bySha, keys, keysAndArgs = std::move(keysAndArgs),
                                 then = std::move(then)](redisReply* reply, const std::string& lost) mutable {
        if (!reply) return then(lost, nullptr);
        // Redis forgot its scripts (restarted, or SCRIPT FLUSH): send the text.
        if (bySha && reply->type == REDIS_REPLY_ERROR && ReplyText(reply).rfind("NOSCRIPT", 0) == 0)
            return Eval(script, std::move(keysAndArgs), keys, std::move(then), false);
        std::string error;
        if (IsError(reply, error)) return then(error, nullptr);
        // hiredis frees the reply when this callback returns, so then must copy what it wants to
        // keep.
        then("", reply);
    });
}

void RedisStore::Create(const TableRecord& table, Then<bool> then) {
    if (Refused(table.code, then)) return;
    std::vector<std::string> a = {Key(table.code, "table"), prefix_ + "tables", table.code};
    for (std::string& f : TableFields(table)) a.push_back(std::move(f));
    // False with an empty error means that the code is already in use; nothing was written then.
    Eval(CreateScript, std::move(a), 2, [then](std::string error, redisReply* r) {
        then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
    });
}

// Overwrites the fields whatever version is stored and leaves that version as it is. False with no
// error means that the table does not exist; it is not created.
void RedisStore::Save(const TableRecord& table, Then<bool> then) {
    if (Refused(table.code, then)) return;
    std::vector<std::string> a = {Key(table.code, "table")};
    for (std::string& f : TableFields(table)) a.push_back(std::move(f));
    Eval(SaveScript, std::move(a), 1, [then](std::string error, redisReply* r) {
        then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
    });
}

// Saves just when nobody has saved through SaveIf since the caller loaded the table. If two
// servers both read version 3, the first write makes it 4 and the second gets false, and must load
// again before retrying. A missing version counts as 0 in the script.
void RedisStore::SaveIf(const TableRecord& table, std::int64_t version, Then<bool> then) {
    if (Refused(table.code, then)) return;
    std::vector<std::string> a = {Key(table.code, "table"), std::to_string(version)};
    for (std::string& f : TableFields(table)) a.push_back(std::move(f));
    Eval(SaveIfScript, std::move(a), 1, [then](std::string error, redisReply* r) {
        then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
    });
}

void RedisStore::Load(const std::string& code, Then<std::optional<TableRecord>> then) {
    if (Refused(code, then)) return;
    commands_->Command({"HGETALL", Key(code, "table")}, [then, code](redisReply* r, const std::string& lost) {
        Answer<std::optional<TableRecord>> answer{lost, std::nullopt};
        // HGETALL answers a missing key with an empty array, so an unknown table gives no value
        // and no error, while a damaged record gives no value and an error.
        if (r && !IsError(r, answer.error) && r->type == REDIS_REPLY_ARRAY && r->elements > 0) {
            TableRecord t;
            if (ParseTable(code, r, t, answer.error)) answer.value = std::move(t);
        }
        then(std::move(answer));
    });
}

void RedisStore::List(Then<std::vector<std::string>> then) {
    commands_->Command({"SMEMBERS", prefix_ + "tables"}, [then](redisReply* r, const std::string& lost) {
        Answer<std::vector<std::string>> answer{lost, {}};
        if (r && !IsError(r, answer.error) && r->type == REDIS_REPLY_ARRAY)
            for (std::size_t i = 0; i < r->elements; ++i) answer.value.push_back(ReplyText(r->element[i]));
        then(std::move(answer));
    });
}

void RedisStore::Remove(const std::string& code, Then<bool> then) {
    if (Refused(code, then)) return;
    // The script addresses the first four keys by position and deletes whatever follows them, so
    // their order matters. Nine strings are keys: four named ones, the wait stream and four
    // presence marks. The last string, the code, is the argument removed from the set of tables.
    Eval(RemoveScript,
         {Key(code, "table"), Key(code, "log"), Key(code, "lease"), prefix_ + "tables", Key(code, "wait"),
          Key(code, "here:1"), Key(code, "here:2"), Key(code, "here:3"), Key(code, "here:4"), code},
         9,
         [then](std::string error, redisReply* r) {
             then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
         });
}

// Adds the entries just when the log still has count entries. With 5 stored and count 5, two
// entries get ids 0-6 and 0-7 and the answer is accepted with length 7. With count 4 nothing is
// written and the answer is refused with length 5, which tells the caller what it has yet to read.
void RedisStore::Append(const std::string& code, std::int64_t count, const std::vector<LogEntry>& entries,
                        Then<AppendResult> then) {
    if (Refused(code, then)) return;
    if (entries.empty() || count < 0) return Fail(std::move(then), "nothing to append");
    std::vector<std::string> a = {Key(code, "log"), Key(code, "table"), std::to_string(count)};
    for (const LogEntry& e : entries) {
        // Refused before anything is sent, so one bad seat leaves the whole batch unwritten.
        if (e.seat < 0 || e.seat > 4) return Fail(std::move(then), "an entry's seat is 0 to 4");
        a.push_back(std::to_string(e.seat));
        a.push_back(e.IsKey() ? "k" : "c");
        a.push_back(e.IsKey() ? e.key : Flag(e.computerOn));
        // Pushed even when empty: the script walks its arguments in steps of four, and a missing
        // one would shift everything after it.
        a.push_back(e.IsKey() && e.typedAhead ? "1" : "");
    }
    Eval(AppendScript, std::move(a), 2, [then, code](std::string error, redisReply* r) {
        Answer<AppendResult> answer{error, {}};
        if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 2) {
            // The script answers -1 for a missing table, which becomes an error, so it cannot be
            // mistaken for a count that has moved on.
            if (r->element[0]->integer < 0) answer.error = "no table " + code + " in Redis";
            answer.value = {r->element[0]->integer == 1, r->element[1]->integer};
        } else if (error.empty()) {
            answer.error = "Redis answered the append with something else";
        }
        then(std::move(answer));
    });
}

void RedisStore::Read(const std::string& code, std::int64_t from, Then<std::vector<LogEntry>> then) {
    if (Refused(code, then)) return;
    if (from < 0) return Fail(std::move(then), "a log is read from entry 0 on");
    // Entry numbers start at 0 and ids at 1: reading from 5 asks for "0-6" onward and skips
    // entries 0 to 4.
    commands_->Command({"XRANGE", Key(code, "log"), "0-" + std::to_string(from + 1), "+"},
                       [then, from](redisReply* r, const std::string& lost) {
                           Answer<std::vector<LogEntry>> answer{lost, {}};
                           if (r && !IsError(r, answer.error)) ParseEntries(r, from, answer.value, answer.error);
                           // ParseEntries may have stored good entries before meeting a bad one;
                           // they are dropped so that an error comes without a partial log.
                           if (!answer.Ok()) answer.value.clear();
                           then(std::move(answer));
                       });
}

// ---------------------------------------------------------------------------
// Waiting. One XREAD BLOCK, on its own connection, covers every table with a
// wait, each from the earliest entry any of its waits asks for. A new wait
// first reads the log (what is there already is answered at once), then joins
// the XREAD; one that asks for less than the XREAD out, or for a table it
// does not cover, has that XREAD stopped with CLIENT UNBLOCK and sent again.

void RedisStore::Wait(const std::string& code, std::int64_t from, Then<std::vector<LogEntry>> then) {
    if (Refused(code, then)) return;
    // Waiting on from where the XREAD's last answer ended: the next XREAD
    // answers at once with anything there already, so nothing is read first;
    // and one asked for while that answer is handed out joins the next XREAD
    // without stopping another.
    if (auto seen = seenEnd_.find(code); seen != seenEnd_.end() && seen->second == from) {
        auto& waits = waiters_[code];
        // Worked out before the new wait is added, which would otherwise cover itself. With a wait
        // from 5 present, one from 7 is served by the same XREAD, while one from 3 needs an
        // earlier start.
        const bool covered = std::any_of(waits.begin(), waits.end(), [&](const Waiter& w) { return w.from <= from; });
        waits.push_back({from, then});
        const bool answering = watchers_[Shard(code)]->answering;
        // While an answer is being handed out no XREAD is out, and Pump follows by itself, so
        // recording the wait is enough.
        if (!covered && !answering) Interrupt(code);
        if (!answering) Pump(code);
        return;
    }
    Read(code, from, [this, code, from, then, alive = std::weak_ptr<bool>(alive_)](Answer<std::vector<LogEntry>> a) {
        if (alive.expired()) return;
        // An error also answers the wait at once; it is recorded just when the log was read and
        // holds nothing new.
        if (!a.Ok() || !a.value.empty()) return then(std::move(a));
        auto& waits = waiters_[code];
        const bool covered = std::any_of(waits.begin(), waits.end(), [&](const Waiter& w) { return w.from <= from; });
        waits.push_back({from, then});
        // Interrupt does nothing when no XREAD is out, and Pump does nothing when one is. Calling
        // both therefore works either way: a stopped XREAD leads to a fresh Pump when its reply
        // arrives.
        if (!covered) Interrupt(code);
        Pump(code);
    });
}

// Drops both kinds of wait without calling their callbacks. An XREAD already out is left running,
// and its answer for this table finds nobody to go to. With the remembered ends gone, a later wait
// reads what is stored first.
void RedisStore::StopWaiting(const std::string& code) {
    seenEnd_.erase(code);
    seenWaitId_.erase(code);
    waiters_.erase(code);
    waitWaiters_.erase(code);
}

void RedisStore::Interrupt(std::size_t shard) {
    Watcher& w = *watchers_[shard];
    if (!w.reading) return;
    // Set before the id is checked: if the id is still unknown, the callback that receives it sees
    // this mark and interrupts then.
    w.readIsStale = true;
    if (w.id < 0) return;
    // Has to go over the command connection, since the waiting one is held by its own blocked
    // XREAD.
    commands_->Command({"CLIENT", "UNBLOCK", std::to_string(w.id)},
                       [this, shard, alive = std::weak_ptr<bool>(alive_)](redisReply* r, const std::string&) {
                           if (alive.expired()) return;
                           Watcher& w = *watchers_[shard];
                           // The XREAD may have ended while this answer was on its way; then there
                           // is nothing left to stop.
                           if (!w.reading || !w.readIsStale) return;
                           // Not blocked yet (the XREAD still on its way): try again shortly, for a
                           // second at most; past that the XREAD's own timeout ends it.
                           if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 0 && ++w.unblockTries < 500) {
                               w.retry.expires_after(std::chrono::milliseconds(2));
                               w.retry.async_wait([this, shard](const boost::system::error_code& e) {
                                   if (!e) Interrupt(shard);
                               });
                           }
                       });
}

void RedisStore::Pump(std::size_t shard) {
    Watcher& w = *watchers_[shard];
    // One XREAD at a time per connection. The reply clears reading and calls Pump again, so a call
    // that returns here loses nothing.
    if (w.reading) return;
    // The timeout only bounds a wait whose CLIENT UNBLOCK went astray.
    std::vector<std::string> command = {"XREAD", "COUNT", "1000", "BLOCK", "10000", "STREAMS"};
    std::vector<std::string> ids;
    // Remembers the start that was sent for each log. waiters_ may change while the XREAD is out,
    // and the reply has to be numbered from the start it was asked with.
    auto covered = std::make_shared<std::map<std::string, std::pair<std::string, std::int64_t>>>();   // log key: code, from
    for (const auto& [code, waits] : waiters_) {
        if (Shard(code) != shard) continue;
        std::int64_t from = waits.front().from;
        // XREAD returns ids strictly after the given one. For waits from 7 and 4 it sends "0-4",
        // and the first entry back is id 0-5, which is entry 4.
        for (const Waiter& waiter : waits) from = std::min(from, waiter.from);
        command.push_back(Key(code, "log"));
        ids.push_back("0-" + std::to_string(from));
        (*covered)[command.back()] = {code, from};
    }
    for (const auto& [code, waiter] : waitWaiters_) {
        if (Shard(code) != shard) continue;
        command.push_back(Key(code, "wait"));
        // No earlier id means from the beginning of the stream, so what is stored there counts as
        // new.
        ids.push_back(waiter.afterId.empty() ? "0-0" : waiter.afterId);
    }
    // With no waits on this shard no XREAD is sent, and the next wait starts one by calling Pump.
    if (ids.empty()) return;
    // XREAD takes all the keys first and then as many ids in the same order, which is why the ids
    // were gathered separately.
    command.insert(command.end(), ids.begin(), ids.end());
    w.reading = true;
    w.readIsStale = false;
    w.unblockTries = 0;
    w.connection->Command(command, [this, shard, covered, alive = std::weak_ptr<bool>(alive_)](redisReply* r,
                                                                                               const std::string&) {
        if (alive.expired()) return;
        Watcher& w = *watchers_[shard];
        w.reading = false;
        if (!r || r->type == REDIS_REPLY_ERROR) {
            // Redis is away: try again in a while; the waits stay.
            w.retry.expires_after(std::chrono::milliseconds(200));
            w.retry.async_wait([this, shard](const boost::system::error_code& e) {
                if (!e) Pump(shard);
            });
            return;
        }
        // A callback run below often waits again at once. This flag makes such a wait just record
        // itself, and the one Pump after the loop then covers them all.
        w.answering = true;
        // A timeout or CLIENT UNBLOCK gives a nil reply, which skips the loop and goes straight on
        // to the next XREAD.
        for (std::size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i) {
            const redisReply* stream = r->element[i];
            if (stream->type != REDIS_REPLY_ARRAY || stream->elements != 2) continue;
            const std::string key = ReplyText(stream->element[0]);
            // The two kinds of stream share one XREAD and are told apart by the key's ending.
            // Codes hold no braces, so a code cannot imitate it.
            if (key.ends_with("}:wait")) {
                WaitAnswered(key, stream->element[1]);
                continue;
            }
            auto found = covered->find(key);
            if (found == covered->end()) continue;
            const auto& [code, from] = found->second;
            std::vector<LogEntry> entries;
            std::string error;
            ParseEntries(stream->element[1], from, entries, error);
            Answered(code, std::move(entries), from);
        }
        w.answering = false;
        Pump(shard);
    });
}

// Gives every wait that starts within the answer its part of it. For three entries from 4 the end
// is 7: a wait from 6 gets the last entry, and one from 7 stays for the next XREAD.
void RedisStore::Answered(const std::string& code, std::vector<LogEntry>&& entries, std::int64_t first) {
    auto found = waiters_.find(code);
    if (found == waiters_.end() || entries.empty()) return;
    const std::int64_t end = first + static_cast<std::int64_t>(entries.size());
    // Lets the usual next wait, from exactly this end, skip its first read of the log.
    seenEnd_[code] = end;
    std::vector<Waiter> answered, waiting;
    for (Waiter& w : found->second) (w.from >= first && w.from < end ? answered : waiting).push_back(std::move(w));
    // The map is brought up to date before the callbacks run, because a callback can call Wait for
    // the same table and change it.
    if (waiting.empty())
        waiters_.erase(found);
    else
        found->second = std::move(waiting);
    for (Waiter& w : answered)
        w.then({"", std::vector<LogEntry>(entries.begin() + (w.from - first), entries.end())});
}

// The newest entry of a wait stream's answer, to its table's waiter.
void RedisStore::WaitAnswered(const std::string& key, const redisReply* entries) {
    // Cuts the code out of the key that Key built: "g:{AB12}:wait" gives "AB12".
    const std::size_t open = key.find('{'), close = key.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    const std::string code = key.substr(open + 1, close - open - 1);
    auto found = waitWaiters_.find(code);
    std::vector<TableWait> waits = ParseWaits(entries);
    if (found == waitWaiters_.end() || waits.empty()) return;
    // Moved out and erased before the call, so the callback can register the table's next wait
    // without having it removed afterwards.
    auto then = std::move(found->second.then);
    waitWaiters_.erase(found);
    // Redis returns the stream in id order, so the last id is where the next wait goes on. The
    // whole list is passed to the callback, not just its last entry.
    seenWaitId_[code] = waits.back().id;
    then({"", std::move(waits)});
}

void RedisStore::PublishWait(const std::string& code, const TableWait& wait, Then<bool> then) {
    if (Refused(code, then)) return;
    // A few kept: a server reading them late still sees each kind's newest.
    std::vector<std::string> command = {"XADD", Key(code, "wait"), "MAXLEN", "16", "*"};
    // The kinds exclude one another, a change notice taking precedence over an ending and an
    // ending over a seat's wait. ParseWaits reads these field names, so the two must stay in step.
    if (wait.changed) {
        command.insert(command.end(), {"t", "1"});
    } else if (wait.over >= 0) {
        command.insert(command.end(), {"o", std::to_string(wait.over), "n", std::to_string(wait.n)});
    } else {
        command.insert(command.end(),
                       {"s", std::to_string(wait.seat), "n", std::to_string(wait.n), "d", wait.digest});
    }
    commands_->Command(command, [then](redisReply* r, const std::string& lost) {
        Answer<bool> answer{lost, false};
        // XADD replies with the new entry's id as a string, so a string means that it was stored.
        if (r && !IsError(r, answer.error)) answer.value = r->type == REDIS_REPLY_STRING;
        then(answer);
    });
}

// One waiter is kept per table: a second call replaces the first, whose callback is then not
// called. An empty afterId asks for everything the stream still holds.
void RedisStore::WaitForWait(const std::string& code, const std::string& afterId,
                             Then<std::vector<TableWait>> then) {
    if (Refused(code, then)) return;
    // As Wait: from where the last answer ended, the XREAD alone will do.
    if (auto seen = seenWaitId_.find(code); seen != seenWaitId_.end() && seen->second == afterId && !afterId.empty()) {
        const bool had = waitWaiters_.contains(code);
        waitWaiters_[code] = {afterId, then};
        const bool answering = watchers_[Shard(code)]->answering;
        if (!had && !answering) Interrupt(code);
        if (!answering) Pump(code);
        return;
    }
    // What is there already is answered at once.
    commands_->Command(
        {"XRANGE", Key(code, "wait"), afterId.empty() ? "-" : "(" + afterId, "+"},
        [this, code, afterId, then, alive = std::weak_ptr<bool>(alive_)](redisReply* r, const std::string& lost) {
            if (alive.expired()) return;
            Answer<std::vector<TableWait>> answer{lost, {}};
            if (r && IsError(r, answer.error)) r = nullptr;
            if (!answer.Ok()) return then(std::move(answer));
            answer.value = ParseWaits(r);
            if (!answer.value.empty()) return then(std::move(answer));
            const bool had = waitWaiters_.contains(code);
            waitWaiters_[code] = {afterId, then};
            if (!had) Interrupt(code);
            Pump(code);
        });
}

// Lets the table's keys expire later instead of deleting them, so readers can still fetch the end
// of the game, while the code leaves the set of tables now and List stops naming it. The result
// reports just that removal. A time below 1 is raised to 1 ms, since PEXPIRE would otherwise
// delete the key at once.
void RedisStore::Retire(const std::string& code, std::int64_t milliseconds, Then<bool> then) {
    if (Refused(code, then)) return;
    for (const char* what : {"table", "log", "wait"})
        commands_->Command({"PEXPIRE", Key(code, what), std::to_string(std::max<std::int64_t>(milliseconds, 1))},
                           [](redisReply*, const std::string&) {});
    commands_->Command({"SREM", prefix_ + "tables", code}, [then](redisReply* r, const std::string& lost) {
        Answer<bool> answer{lost, false};
        if (r && !IsError(r, answer.error)) answer.value = true;
        then(answer);
    });
}

void RedisStore::StopWaitingForWait(const std::string& code) {
    waitWaiters_.erase(code);
    seenWaitId_.erase(code);
}

// The mark expires by itself, so it has to be renewed within the given time to stay. It replaces
// another server's mark without asking: the last to write holds the seat's presence.
void RedisStore::MarkPresent(const std::string& code, int seat, const std::string& server, int milliseconds,
                             Then<bool> then) {
    if (Refused(code, then)) return;
    commands_->Command({"SET", Key(code, ("here:" + std::to_string(seat)).c_str()), server, "PX",
                        std::to_string(milliseconds)},
                       [then](redisReply* r, const std::string& lost) {
                           Answer<bool> answer{lost, false};
                           if (r && !IsError(r, answer.error)) answer.value = true;
                           then(answer);
                       });
}

void RedisStore::Unmark(const std::string& code, int seat, const std::string& server, Then<bool> then) {
    if (Refused(code, then)) return;
    // The lease's release: the key goes only while it names this server.
    Eval(ReleaseScript, {Key(code, ("here:" + std::to_string(seat)).c_str()), server}, 1,
         [then](std::string error, redisReply* r) {
             then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
         });
}

void RedisStore::Present(const std::string& code, Then<std::array<std::string, 5>> then) {
    if (Refused(code, then)) return;
    std::vector<std::string> command = {"MGET"};
    for (int s = 1; s <= 4; ++s) command.push_back(Key(code, ("here:" + std::to_string(s)).c_str()));
    commands_->Command(command, [then](redisReply* r, const std::string& lost) {
        Answer<std::array<std::string, 5>> answer{lost, {}};
        // MGET answers in the order asked, from 0, so element 0 belongs to seat 1. Index 0 of the
        // result stays empty, as do seats whose mark is missing or has expired.
        if (r && !IsError(r, answer.error) && r->type == REDIS_REPLY_ARRAY)
            for (std::size_t i = 0; i < r->elements && i < 4; ++i)
                if (r->element[i]->type == REDIS_REPLY_STRING) answer.value[i + 1] = ReplyText(r->element[i]);
        then(answer);
    });
}

// Servers are members of a sorted set whose score is the time their announcement lapses, in
// wall-clock milliseconds. Different machines write and compare these times, so their clocks need
// to agree to well within the announced period.
void RedisStore::Announce(const std::string& address, int milliseconds, Then<bool> then) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The lapsed go as the living announce themselves.
    commands_->Command({"ZREMRANGEBYSCORE", prefix_ + "servers", "-inf", "(" + std::to_string(now)},
                       [](redisReply*, const std::string&) {});
    // Announcing again just moves the score, and ZADD then replies 0 for no new member. Success is
    // therefore any reply that is not an error.
    commands_->Command({"ZADD", prefix_ + "servers", std::to_string(now + milliseconds), address},
                       [then](redisReply* r, const std::string& lost) {
                           Answer<bool> answer{lost, false};
                           if (r && !IsError(r, answer.error)) answer.value = true;
                           then(answer);
                       });
}

void RedisStore::Servers(Then<std::vector<std::string>> then) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Lapsed servers stay in the set until someone announces, so the range leaves them out here
    // too. An announcement made at 10000 for 3000 ms is listed up to and including 13000.
    commands_->Command({"ZRANGEBYSCORE", prefix_ + "servers", std::to_string(now), "+inf"},
                       [then](redisReply* r, const std::string& lost) {
                           Answer<std::vector<std::string>> answer{lost, {}};
                           if (r && !IsError(r, answer.error) && r->type == REDIS_REPLY_ARRAY)
                               for (std::size_t i = 0; i < r->elements; ++i)
                                   answer.value.push_back(ReplyText(r->element[i]));
                           then(std::move(answer));
                       });
}

// ---------------------------------------------------------------------------

void RedisStore::TakeLease(const std::string& code, const std::string& holder, int milliseconds, Then<bool> then) {
    if (Refused(code, then)) return;
    // NX sets the key just when nobody holds it, and PX lets it lapse if the holder stops
    // renewing. Both belong to one command, so no lease can be left without an expiry.
    commands_->Command({"SET", Key(code, "lease"), holder, "NX", "PX", std::to_string(milliseconds)},
                       [then](redisReply* r, const std::string& lost) {
                           Answer<bool> answer{lost, false};
                           // A status reply means that the lease was taken and nil that it is
                           // held, even if by the same holder; extending one's own lease is
                           // RenewLease's work.
                           if (r && !IsError(r, answer.error)) answer.value = r->type == REDIS_REPLY_STATUS;
                           then(answer);
                       });
}

// The holder check and the new expiry run in one script. As separate commands the lease could
// lapse and pass to another server in between, and this call would extend the other's. False with
// no error means that the lease is no longer this holder's.
void RedisStore::RenewLease(const std::string& code, const std::string& holder, int milliseconds, Then<bool> then) {
    if (Refused(code, then)) return;
    Eval(RenewScript, {Key(code, "lease"), holder, std::to_string(milliseconds)}, 1,
         [then](std::string error, redisReply* r) {
             then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
         });
}

// Deletes the lease only while it still names this holder, so a server that releases late, after
// its lease lapsed and was taken by another, gets false and leaves the new lease alone.
void RedisStore::ReleaseLease(const std::string& code, const std::string& holder, Then<bool> then) {
    if (Refused(code, then)) return;
    Eval(ReleaseScript, {Key(code, "lease"), holder}, 1, [then](std::string error, redisReply* r) {
        then({error, r && r->type == REDIS_REPLY_INTEGER && r->integer == 1});
    });
}

}  // namespace server
