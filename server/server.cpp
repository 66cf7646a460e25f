// One thread serves every connection and every table; the logs are synced
// to disk by a few helper threads, and a table's entries are relayed only
// once synced. Each started table's game runs in its own replica process.
//
// With --redis the tables live in Redis instead (docs/online-redis.md): a
// table's entries are appended there, one append at a time, each only if
// the log holds exactly the entries this server has seen; every server
// follows the logs of its tables with blocking reads and relays them; the
// server holding a table's lease runs its replica and tells the others, in
// Redis, where its game waits, and every server checks its own people's keys
// against that.
#include "server/server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/uuid/detail/sha1.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "online/protocol.h"
#include "online/table.h"
#include "server/redis_store.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MaxUnsentBytes = 1u << 20;
constexpr int RefusalsBeforeClose = 8;

void RandomBytes(unsigned char* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
}

std::string RandomText(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    RandomBytes(raw.data(), bytes);
    return online::UrlSafe(raw.data(), bytes);
}

std::string Hash(const std::string& secret) {
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(secret.data(), secret.size());
    unsigned int digest[5];
    sha.get_digest(digest);
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", digest[i]);
    return text;
}

// Writes a file whole: a temporary file, synced, renamed into place.
bool WriteWhole(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fdatasync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// A journal of the table's keys, as the program's --replay reads it.
std::string JournalText(const online::Table& table) {
    std::string text = "{# zabro 2.0}\n{# seed " + std::to_string(table.settings.seed) + "}\n";
    if (table.settings.level != "normal") text += "{# level " + table.settings.level + "}\n";
    for (const online::Entry& entry : table.log) {
        if (!entry.IsKey()) continue;
        text += entry.key;
        if (entry.key == "{Enter}") text += '\n';
    }
    return text + "\n";
}

// A table's record in Redis and the table's rules, both ways; who holds a
// seat for a person gone is the log's, not the record's.
TableRecord ToRecord(const online::Table& t, std::int64_t version) {
    TableRecord r;
    r.code = t.settings.code;
    r.seed = t.settings.seed;
    r.seats = t.settings.seats;
    r.computer = t.settings.computer;
    r.level = t.settings.level;
    r.slides = t.settings.slides;
    r.fast = t.settings.fast;
    r.opener = t.opener;
    r.started = t.started;
    r.over = t.over;
    r.status = t.status;
    r.version = version;
    for (std::size_t s = 1; s <= 4; ++s)
        r.seat[s] = {t.seats[s].name, t.seats[s].computerSeat, t.seats[s].taken, false, t.seats[s].credHash};
    return r;
}

void FromRecord(const TableRecord& r, online::Table& t) {
    t.settings = {r.code, r.seed, r.seats, r.computer, r.level, r.slides, r.fast};
    t.opener = r.opener;
    t.started = t.started || r.started;
    t.over = t.over || r.over;
    t.status = r.status;
    for (std::size_t s = 1; s <= 4; ++s) {
        online::Seat& seat = t.seats[s];
        seat.name = r.seat[s].name;
        seat.computerSeat = r.seat[s].computerSeat;
        seat.taken = r.seat[s].taken;
        seat.credHash = r.seat[s].credHash;
    }
}

LogEntry ToLogEntry(const online::Entry& e) { return {e.seat, e.key, false, e.computerOn}; }
online::Entry FromLogEntry(const LogEntry& e) { return {e.seat, e.key, e.computerOn}; }

// Helper threads that sync files to disk, handing each result back to the
// serving thread.
class SyncPool {
public:
    SyncPool(asio::io_context& io, int threads) : io_(io) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~SyncPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
    }
    // Runs job on a helper thread, then done(its result) on the serving one.
    void Run(std::function<bool()> job, std::function<void(bool)> done) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(job), std::move(done)});
        }
        ready_.notify_one();
    }

private:
    struct Job {
        std::function<bool()> work;
        std::function<void(bool)> done;
    };
    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            const bool ok = job.work();
            asio::post(io_, [done = std::move(job.done), ok] { done(ok); });
        }
    }
    asio::io_context& io_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
};

class Server;
class Room;

// One WebSocket connection.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server& server, tcp::socket socket) : server_(server), ws_(std::move(socket)), idle_(ws_.get_executor()) {}
    ~Session();
    void Start(http::request<http::string_body> request);
    void Send(std::string text);
    void SendJson(const json& message) { Send(message.dump()); }
    void Close(const std::string& reason);

    std::shared_ptr<Room> room;
    int seat = 0;          // 0: a watcher, or at no table yet
    bool atTable = false;

private:
    void Read();
    void Write();
    // loaded: the table it names has just been read from Redis.
    void OnMessage(const std::string& text, bool loaded = false);
    void Refuse(const std::string& reason);
    bool TakeKeyToken();

    Server& server_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outgoing_;
    std::size_t unsent_ = 0;
    bool closing_ = false;
    int refusals_ = 0;
    bool asking_ = false;   // the table named is being read from Redis
    double tokens_ = 0;
    bool tokensSet_ = false;
    Clock::time_point tokensAt_ = Clock::now();
    asio::steady_timer idle_;
};

// One table: its rules, its files, its replica and its people.
class Room : public std::enable_shared_from_this<Room> {
public:
    Room(Server& server, online::Table table);
    ~Room();

    bool OpenFiles(bool fresh);
    // Stores the table apart from its log, then calls done with the result.
    // Writes follow one another, each with the table as it then stands.
    void SaveMeta(std::function<void(bool)> done = {});
    void Attach(const std::shared_ptr<Session>& session);
    void Detach(Session& session);
    void Broadcast(const std::string& text);
    void SendState(Session& session);   // table, whole log, last await
    // Stores entries; they are applied and relayed once synced. False when
    // the log cannot be written.
    bool Store(const std::vector<online::Entry>& entries, bool fromReplica);
    bool Busy() const { return !unsynced_.empty() || appending_ || !queue_.empty(); }
    // A change of who holds a seat: the rules see it at once, so that the
    // next change is weighed against it, not against the one before. (With
    // --redis they see it once it is in the log; one waits for that.)
    void StoreChange(const online::Entry& entry) {
        if (Shared()) {
            for (const Queued& q : queue_)
                for (const online::Entry& e : q.entries)
                    if (!e.IsKey() && e.seat == entry.seat) return;
            Store({entry}, false);
            return;
        }
        if (Store({entry}, false)) table.Change(entry);
    }
    bool StartReplica();
    void CheckTakeovers();
    void File(std::function<void()> done = {});   // a finished journal in finished/

    // ---- With --redis ----
    bool Shared() const;
    // Follows the log and the waits in Redis, and takes the lease when it can.
    void Begin();
    // A change of the table apart from its log, made to the table as Redis
    // holds it and saved only if nobody saved it meanwhile (else made again);
    // done("") once saved, or with why not.
    void Mutate(std::function<std::string(online::Table&)> change, std::function<void(std::string)> done,
                int tries = 5);
    void Refresh(const TableRecord& record);
    // A person's key: appended if the log is still where it was, else refused.
    void StoreKey(const online::Entry& entry, const std::shared_ptr<Session>& from, int awaited);
    void Drop();   // the server lets the table go (Redis keeps it)
    bool HasSessions() const;
    bool AnybodyElsewhere() const {
        return std::any_of(table.seats.begin(), table.seats.end(), [](const online::Seat& s) { return s.elsewhere; });
    }
    void LeaseTick();

    online::Table table;
    bool broken = false;          // its log cannot be written: no keys taken
    Clock::time_point emptySince = Clock::now();
    std::int64_t version = 0;     // of the record in Redis
    bool created = false;         // the record is in Redis
    bool holder = false;          // this server holds the lease and runs the replica

private:
    struct Queued {
        std::vector<online::Entry> entries;
        bool fromReplica = false;
        std::weak_ptr<Session> from;   // a person's key
        int awaited = -1;              // the wait it took, given back if refused
        std::int64_t keysAt = 0;       // the replica's key: the log's keys it was typed after
    };
    void AppendNext();
    void Apply(std::int64_t from, const std::vector<LogEntry>& entries, bool toReplica);
    void Apply(std::int64_t from, const std::vector<online::Entry>& entries, bool toReplica);
    void CatchUp(std::function<void()> then);
    void StillValid();   // drops queued entries the log has overtaken
    void Follow();
    void FollowWaits();
    void CheckOver();
    void Later(int ms, std::function<void()> call);
    // Tells the other servers, again while Redis cannot be reached; a wait
    // only while it is still this server's game's.
    void Publish(const TableWait& word);

    std::deque<Queued> queue_;
    bool appending_ = false;
    std::vector<std::pair<std::int64_t, std::vector<LogEntry>>> stash_;   // read while appending
    bool following_ = false, followingWaits_ = false;
    std::int64_t readTo_ = 0;   // the log read so far, applied or waiting in stash_
    bool dropped_ = false;
    int ticks_ = 0;
    std::string lastWaitId_;
    std::optional<std::pair<int, std::int64_t>> overAt_;   // the end: status, the log's length
    asio::steady_timer leaseTimer_;

    void SyncNext();
    void ReadReplica();
    void WriteReplica(std::string text);
    void WriteReplicaNext();
    void OnReplicaLine(const std::string& line);
    void StopReplica();
    void Finish();   // the game has ended: the table is filed

    Server& server_;
    std::optional<int> overStatus_;
    std::vector<std::function<void(bool)>> metaWriting_, metaNext_;
    int logFd_ = -1;
    std::vector<std::weak_ptr<Session>> sessions_;
    struct Unsynced {
        online::Entry entry;
        bool fromReplica;
    };
    std::deque<Unsynced> unsynced_;
    std::size_t syncing_ = 0;     // how many of unsynced_ the sync in flight covers
    pid_t replicaPid_ = -1;
    std::unique_ptr<asio::posix::stream_descriptor> toReplica_, fromReplica_;
    asio::streambuf replicaOut_;
    std::deque<std::string> replicaQueue_;
    int replicaRestarts_ = 0;
    std::array<Clock::time_point, 5> goneSince_{};
    asio::steady_timer takeover_;
};

class Server {
public:
    Server(const Options& options)
        : options(options), acceptor_(io), keyPool_(io, 32), filePool_(io, 8), sweep_(io), tick_(io) {}

    int Run();
    std::shared_ptr<Room> Find(const std::string& code) {
        auto it = rooms_.find(code);
        return it == rooms_.end() ? nullptr : it->second;
    }
    std::shared_ptr<Room> Open(const online::OpenRequest& open, std::string& cred, std::string& why);
    void Sync(int fd, std::function<void(bool)> done) {
        keyPool_.Run([fd] { return fdatasync(fd) == 0; }, std::move(done));
    }
    // Writes a file whole on a helper thread. Tables are stored by threads
    // of their own: a key waits behind no table being opened.
    void WriteFile(fs::path path, std::string text, std::function<void(bool)> done) {
        filePool_.Run([path = std::move(path), text = std::move(text)] { return WriteWhole(path, text); },
                      std::move(done));
    }
    fs::path TablePath(const std::string& code, const char* ext) const {
        return fs::path(options.stateDir) / "tables" / (code + ext);
    }
    void Forget(const std::string& code) { rooms_.erase(code); }
    // With --redis: reads the table from Redis (or its record again, when
    // here already), then calls then("") or then(why not).
    void Load(const std::string& code, std::function<void(std::string)> then);

    Options options;
    asio::io_context io;
    int connections = 0;
    std::unique_ptr<RedisStore> store;   // with --redis
    std::string id;                      // this server's, as a lease's holder
    std::vector<std::string> peers;      // every server's address for clients, this one's too

private:
    void Accept();
    void LoadTables();
    void Sweep();
    void Tick();   // with --redis: this server's address told, the others' read
    void Stop();
    void ServeHttp(std::shared_ptr<beast::tcp_stream> stream);

    tcp::acceptor acceptor_;
    SyncPool keyPool_, filePool_;
    std::map<std::string, std::shared_ptr<Room>> rooms_;
    std::map<std::string, std::vector<std::function<void(std::string)>>> loading_;
    asio::steady_timer sweep_, tick_;
};

// ---- Session ----

Session::~Session() {
    --server_.connections;
    if (room && atTable) room->Detach(*this);
}

void Session::Start(http::request<http::string_body> request) {
    ws_.read_message_max(online::MaxMessageBytes);
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(120);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.text(true);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
        if (error) return;
        self->Read();
    });
    // A connection that sits at no table is closed after a while.
    idle_.expires_after(std::chrono::milliseconds(static_cast<long>(server_.options.idleSeconds * 1000)));
    idle_.async_wait([weak = weak_from_this()](beast::error_code error) {
        auto self = weak.lock();
        if (!error && self && !self->atTable) self->Close("no table joined in time");
    });
}

void Session::Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error) {
            if (error == websocket::error::message_too_big) self->Close("the message is too long");
            return;
        }
        std::string text = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.consume(self->buffer_.size());
        if (!self->ws_.got_text()) {
            self->Close("messages are JSON text");
            return;
        }
        self->OnMessage(text);
        if (!self->closing_) self->Read();
    });
}

void Session::Send(std::string text) {
    if (closing_) return;
    unsent_ += text.size();
    if (unsent_ > MaxUnsentBytes) {
        // A reader this far behind is let go; it can rejoin and catch up.
        outgoing_.clear();
        unsent_ = 0;
        closing_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
    }
    outgoing_.push_back(std::move(text));
    if (outgoing_.size() == 1) Write();
}

void Session::Write() {
    ws_.async_write(asio::buffer(outgoing_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error || self->outgoing_.empty()) return;
        self->unsent_ -= self->outgoing_.front().size();
        self->outgoing_.pop_front();
        if (!self->outgoing_.empty()) self->Write();
        else if (self->closing_)
            self->ws_.async_close(websocket::close_code::policy_error, [self](beast::error_code) {});
    });
}

void Session::Close(const std::string& reason) {
    if (closing_) return;
    std::fprintf(stderr, "zabro-server: closed a connection: %s\n", reason.c_str());
    Send(online::ErrorMessage(reason));
    closing_ = true;
    if (outgoing_.size() == 1 && unsent_ == 0) return;
}

void Session::Refuse(const std::string& reason) {
    if (++refusals_ >= RefusalsBeforeClose) {
        Close("too many refused messages: " + reason);
        return;
    }
    Send(online::Refusal(reason));
}

bool Session::TakeKeyToken() {
    const double rate = server_.options.keysPerSecond, burst = 2 * rate;
    const auto now = Clock::now();
    if (!tokensSet_) tokens_ = burst, tokensSet_ = true;
    tokens_ = std::min(burst, tokens_ + std::chrono::duration<double>(now - tokensAt_).count() * rate);
    tokensAt_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void Session::OnMessage(const std::string& text, bool loaded) {
    online::Request request;
    if (std::string why = online::ParseRequest(text, request); !why.empty()) {
        Refuse(why);
        return;
    }
    const bool seated = room && seat > 0;
    auto welcome = [self = shared_from_this()](const std::string& cred) {
        json message = {{"t", "welcome"}, {"table", self->room->table.settings.code}, {"seat", self->seat},
                        {"link", "/?table=" + self->room->table.settings.code}};
        if (!cred.empty()) message["cred"] = cred;
        if (!self->server_.peers.empty()) message["servers"] = self->server_.peers;
        self->SendJson(message);
    };
    std::string why;
    if (asking_) return Refuse("the server is still reading the table");
    // With --redis a table is read (again) from Redis before anybody sits at
    // it: another server may have opened it, or seated somebody.
    const std::string* named = nullptr;
    if (auto* join = std::get_if<online::JoinRequest>(&request)) named = &join->table;
    if (auto* rejoin = std::get_if<online::RejoinRequest>(&request)) named = &rejoin->table;
    if (auto* watch = std::get_if<online::WatchRequest>(&request)) named = &watch->table;
    if (named && server_.store && !room) {
        if (!loaded) {
            asking_ = true;
            server_.Load(*named, [self = shared_from_this(), text](std::string why) {
                self->asking_ = false;
                if (!why.empty()) return self->Refuse(why);
                self->OnMessage(text, true);
            });
            return;
        }
        if (auto* join = std::get_if<online::JoinRequest>(&request)) {
            auto found = server_.Find(join->table);
            if (!found) return Refuse("no such table");
            const std::string cred = RandomText(16);
            auto taken = std::make_shared<int>(0);
            asking_ = true;
            found->Mutate([name = join->name, hash = Hash(cred), taken](online::Table& t) { return t.Join(name, hash, *taken); },
                          [self = shared_from_this(), found, cred, taken, welcome](std::string why) {
                              self->asking_ = false;
                              if (!why.empty()) return self->Refuse(why);
                              self->room = found;
                              self->seat = *taken;
                              found->Attach(self);
                              welcome(cred);
                              found->SendState(*self);
                              found->Broadcast(found->table.Describe().dump());
                          });
            return;
        }
    }
    if (auto* open = std::get_if<online::OpenRequest>(&request)) {
        if (room) return Refuse("you are at a table already");
        std::string cred;
        auto opened = server_.Open(*open, cred, why);
        if (!opened) return Refuse(why);
        room = opened;
        seat = 1;
        room->SaveMeta([self = shared_from_this(), cred, welcome](bool ok) {
            if (!ok) {
                self->server_.Forget(self->room->table.settings.code);
                self->room = nullptr;
                self->seat = 0;
                self->Send(online::Refusal("the server cannot store the table now"));
                return;
            }
            self->room->Attach(self);
            welcome(cred);
            self->room->SendState(*self);
        });
    } else if (auto* join = std::get_if<online::JoinRequest>(&request)) {
        if (room) return Refuse("you are at a table already");
        auto found = server_.Find(join->table);
        if (!found) return Refuse("no such table");
        const std::string cred = RandomText(16);
        int taken = 0;
        if (why = found->table.Join(join->name, Hash(cred), taken); !why.empty()) return Refuse(why);
        room = found;
        seat = taken;
        // Seated once the seat and its credential are stored.
        room->SaveMeta([self = shared_from_this(), cred, welcome](bool ok) {
            if (!ok) {
                self->room->table.seats[static_cast<std::size_t>(self->seat)] = online::Seat{};
                self->room = nullptr;
                self->seat = 0;
                self->Send(online::Refusal("the server cannot store the table now"));
                return;
            }
            self->room->Attach(self);
            welcome(cred);
            self->room->SendState(*self);
            self->room->Broadcast(self->room->table.Describe().dump());
        });
    } else if (auto* rejoin = std::get_if<online::RejoinRequest>(&request)) {
        if (room) return Refuse("you are at a table already");
        auto found = server_.Find(rejoin->table);
        if (!found) return Refuse("no such table");
        if (why = found->table.CheckCredential(rejoin->seat, Hash(rejoin->cred)); !why.empty()) return Refuse(why);
        room = found;
        seat = rejoin->seat;
        room->Attach(shared_from_this());
        welcome({});
        online::Entry back;
        if (room->table.HandBack(seat, back)) room->StoreChange(back);
        room->SendState(*this);
        room->Broadcast(room->table.Describe().dump());
    } else if (auto* watch = std::get_if<online::WatchRequest>(&request)) {
        if (room) return Refuse("you are at a table already");
        auto found = server_.Find(watch->table);
        if (!found) return Refuse("no such table");
        room = found;
        seat = 0;
        room->Attach(shared_from_this());
        welcome({});
        room->SendState(*this);
    } else if (std::holds_alternative<online::StartRequest>(request) && room && room->Shared()) {
        if (!seated) return Refuse("you hold no seat");
        auto entries = std::make_shared<std::vector<online::Entry>>();
        asking_ = true;
        room->Mutate(
            [by = seat, entries](online::Table& t) {
                entries->clear();
                return t.Start(by, *entries);
            },
            [self = shared_from_this(), entries](std::string why) {
                self->asking_ = false;
                if (!why.empty()) return self->Refuse(why);
                // Its replica starts where the lease is taken: here, at once, unless another server was quicker.
                self->room->Store(*entries, false);
                self->room->LeaseTick();
                self->room->Broadcast(self->room->table.Describe().dump());
            });
    } else if (std::holds_alternative<online::StartRequest>(request)) {
        if (!seated) return Refuse("you hold no seat");
        std::vector<online::Entry> entries;
        if (why = room->table.Start(seat, entries); !why.empty()) return Refuse(why);
        // The log's first entries mark the table started, should the server
        // stop before the table itself is stored.
        room->SaveMeta();
        if (!room->StartReplica() || !room->Store(entries, false)) {
            room->broken = true;
            return Refuse("the server cannot start the table now");
        }
        room->Broadcast(room->table.Describe().dump());
    } else if (auto* key = std::get_if<online::KeyRequest>(&request)) {
        if (!seated) return Refuse("you hold no seat");
        if (!room->table.CheckCredential(seat, Hash(key->cred)).empty()) return Refuse("wrong seat credential");
        if (!TakeKeyToken()) return Refuse("too many keys: slow down");
        if (room->broken) return Refuse("the server cannot store keys now");
        if (room->Busy()) return Refuse("the game is busy; try again");
        if (why = room->table.MayType(seat, *key); !why.empty()) return Refuse(why);
        const int awaited = std::exchange(room->table.awaitedSeat, -1);   // one key for each wait
        if (room->Shared()) {
            room->StoreKey({seat, key->key, false}, shared_from_this(), awaited);
        } else if (!room->Store({{seat, key->key, false}}, false)) {
            room->table.awaitedSeat = awaited;   // the wait goes on: the key may be tried again
            return Refuse("the server cannot store keys now");
        }
    } else if (std::holds_alternative<online::LeaveRequest>(request)) {
        if (!seated) return Refuse("you hold no seat");
        online::Entry entry;
        if (room->table.TakeOver(seat, entry)) room->StoreChange(entry);
    }
    refusals_ = 0;
}

// ---- Room ----

Room::Room(Server& server, online::Table t)
    : table(std::move(t)), leaseTimer_(server.io), server_(server), takeover_(server.io) {
    // A table read back at a start: its people are gone from now on.
    goneSince_.fill(Clock::now());
}

Room::~Room() {
    StopReplica();
    if (logFd_ >= 0) close(logFd_);
}

bool Room::OpenFiles(bool fresh) {
    const fs::path log = server_.TablePath(table.settings.code, ".log");
    logFd_ = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0600);
    return logFd_ >= 0;
}

void Room::SaveMeta(std::function<void(bool)> done) {
    if (Shared()) {
        auto then = [self = shared_from_this(), done](bool ok) {
            if (done) done(ok);
        };
        if (created) return Mutate([](online::Table&) { return std::string(); }, [then](std::string why) { then(why.empty()); });
        server_.store->Create(ToRecord(table, 0), [self = shared_from_this(), then](Answer<bool> a) {
            self->created = a.Ok() && a.value;
            if (self->created) self->Begin();
            then(self->created);
        });
        return;
    }
    metaNext_.push_back(done ? std::move(done) : [](bool) {});
    if (!metaWriting_.empty()) return;
    metaWriting_.swap(metaNext_);
    server_.WriteFile(server_.TablePath(table.settings.code, ".json"), table.Save().dump() + "\n",
                      [self = shared_from_this()](bool ok) {
                          std::vector<std::function<void(bool)>> waiting;
                          waiting.swap(self->metaWriting_);
                          for (auto& call : waiting) call(ok);
                          if (!self->metaNext_.empty()) {
                              std::vector<std::function<void(bool)>> next;
                              next.swap(self->metaNext_);
                              for (auto& call : next) self->SaveMeta(std::move(call));
                          }
                      });
}

void Room::Attach(const std::shared_ptr<Session>& session) {
    session->atTable = true;
    sessions_.push_back(session);
    if (session->seat > 0) {
        // The other servers learn at once that somebody sits here.
        if (++table.seats[static_cast<std::size_t>(session->seat)].connections == 1 && Shared() && !dropped_)
            server_.store->MarkPresent(table.settings.code, session->seat, server_.id, 2 * server_.options.leaseMs,
                                       [](Answer<bool>) {});
    }
    CheckTakeovers();
}

void Room::Detach(Session& session) {
    if (session.seat > 0) {
        auto& seat = table.seats[static_cast<std::size_t>(session.seat)];
        if (--seat.connections == 0) {
            goneSince_[static_cast<std::size_t>(session.seat)] = Clock::now();
            if (Shared() && !dropped_)
                server_.store->Unmark(table.settings.code, session.seat, server_.id, [](Answer<bool>) {});
        }
    }
    std::erase_if(sessions_, [&](const std::weak_ptr<Session>& s) { return s.expired() || s.lock().get() == &session; });
    if (table.PeopleConnected() == 0) emptySince = Clock::now();
    CheckTakeovers();
    Broadcast(table.Describe().dump());
}

void Room::Broadcast(const std::string& text) {
    for (auto& weak : sessions_)
        if (auto session = weak.lock()) session->Send(text);
}

void Room::SendState(Session& session) {
    session.SendJson(table.Describe());
    json entries = json::array();
    for (const online::Entry& entry : table.log) entries.push_back(online::EntryJson(entry));
    session.SendJson({{"t", "log"}, {"from", 0}, {"entries", entries}});
    if (table.awaitedSeat >= 0)
        session.SendJson({{"t", "await"}, {"n", table.awaitedN}, {"seat", table.awaitedSeat}, {"digest", table.digest}});
    if (table.over) session.SendJson({{"t", "over"}, {"status", table.status}});
}

bool Room::Store(const std::vector<online::Entry>& entries, bool fromReplica) {
    if (Shared()) {
        if (broken || dropped_) return false;
        std::int64_t keysAt = table.keys;
        for (const Queued& q : queue_)
            for (const online::Entry& e : q.entries) keysAt += e.IsKey() ? 1 : 0;
        queue_.push_back({entries, fromReplica, {}, -1, keysAt});
        AppendNext();
        return true;
    }
    if (broken || logFd_ < 0) return false;
    std::string text;
    for (const online::Entry& entry : entries) text += online::EntryLine(entry);
    const off_t before = lseek(logFd_, 0, SEEK_END);
    if (write(logFd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        // A part written is taken back: the log holds whole entries only.
        if (before >= 0 && ftruncate(logFd_, before) != 0) broken = true;
        return false;
    }
    for (const online::Entry& entry : entries) unsynced_.push_back({entry, fromReplica});
    if (syncing_ == 0) SyncNext();
    return true;
}

void Room::SyncNext() {
    syncing_ = unsynced_.size();
    if (syncing_ == 0) return;
    server_.Sync(logFd_, [self = shared_from_this()](bool ok) {
        if (!ok) {
            self->broken = true;
            self->unsynced_.clear();
            self->syncing_ = 0;
            self->Broadcast(online::Refusal("the server cannot store keys now"));
            return;
        }
        json entries = json::array();
        const auto from = static_cast<std::int64_t>(self->table.log.size());
        std::string forReplica;
        for (std::size_t i = 0; i < self->syncing_; ++i) {
            const Unsynced& done = self->unsynced_.front();
            self->table.Append(done.entry);
            entries.push_back(online::EntryJson(done.entry));
            if (!done.fromReplica) forReplica += online::EntryLine(done.entry);
            self->unsynced_.pop_front();
        }
        if (!forReplica.empty()) self->WriteReplica(forReplica);
        self->Broadcast(json{{"t", "log"}, {"from", from}, {"entries", entries}}.dump());
        self->SyncNext();
        if (!self->Busy() && self->overStatus_) self->Finish();
    });
}

bool Room::StartReplica() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return false;
    }
    const std::string state = server_.TablePath(table.settings.code, ".state.json").string();
    // Spawned rather than forked: the server may hold thousands of
    // connections, and the replica gets none of them, only its two pipes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const std::string& zabro = server_.options.zabro;
    const char* arguments[] = {zabro.c_str(), "--headless", "--replica", "--state-out", state.c_str(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, zabro.c_str(), &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        return false;
    }
    close(in[0]);
    close(out[1]);
    replicaPid_ = pid;
    toReplica_ = std::make_unique<asio::posix::stream_descriptor>(server_.io, in[1]);
    fromReplica_ = std::make_unique<asio::posix::stream_descriptor>(server_.io, out[0]);
    replicaQueue_.clear();
    // The settings, then every entry so far: the replica's computer waits
    // until it has read them all.
    std::string text = json{{"seed", table.settings.seed}, {"level", table.settings.level},
                            {"restore", table.log.size()}}
                           .dump() +
                       "\n";
    for (const online::Entry& entry : table.log) text += online::EntryLine(entry);
    WriteReplica(text);
    ReadReplica();
    return true;
}

void Room::StopReplica() {
    if (replicaPid_ > 0) {
        kill(replicaPid_, SIGKILL);
        replicaPid_ = -1;
    }
    toReplica_.reset();
    fromReplica_.reset();
}

void Room::WriteReplica(std::string text) {
    if (!toReplica_) return;
    replicaQueue_.push_back(std::move(text));
    if (replicaQueue_.size() == 1) WriteReplicaNext();
}

// One write out at a time, each holding the room only while it is out (a
// function that held itself would keep the room for ever).
void Room::WriteReplicaNext() {
    if (!toReplica_ || replicaQueue_.empty()) return;
    asio::async_write(*toReplica_, asio::buffer(replicaQueue_.front()),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) return;
                          self->replicaQueue_.pop_front();
                          self->WriteReplicaNext();
                      });
}

void Room::ReadReplica() {
    if (!fromReplica_) return;
    asio::async_read_until(*fromReplica_, replicaOut_, '\n', [self = shared_from_this()](beast::error_code error, std::size_t size) {
        if (error) {
            if (error == asio::error::operation_aborted) return;
            // The replica ended: at the game's end, or it failed and starts again from the log.
            self->StopReplica();
            if (!self->table.over && !self->overStatus_ && self->replicaRestarts_++ < 3 &&
                (!self->Shared() || self->holder))
                self->StartReplica();
            return;
        }
        std::string line(asio::buffers_begin(self->replicaOut_.data()), asio::buffers_begin(self->replicaOut_.data()) + static_cast<long>(size));
        self->replicaOut_.consume(size);
        self->OnReplicaLine(line);
        self->ReadReplica();
    });
}

void Room::OnReplicaLine(const std::string& line) {
    json report = json::parse(line, nullptr, false);
    if (!report.is_object()) return;
    if (report.contains("await")) {
        table.Awaits(report.value("await", -1), report.value("n", std::int64_t{-1}), report.value("digest", std::string()));
        if (Shared()) {
            TableWait wait;
            wait.seat = table.awaitedSeat;
            wait.n = table.awaitedN;
            wait.digest = table.digest;
            Publish(wait);
        }
        Broadcast(json{{"t", "await"}, {"n", table.awaitedN}, {"seat", table.awaitedSeat}, {"digest", table.digest}}.dump());
        CheckTakeovers();
    } else if (report.contains("key")) {
        online::Entry entry{report.value("s", 0), report.value("key", std::string()), false};
        if (entry.seat < 1 || entry.seat > 4 || !online::CheckTableKey(entry.key).empty() || !Store({entry}, true)) {
            broken = true;   // the log can no longer follow the replica
            Broadcast(online::Refusal("the server cannot store keys now"));
        }
    } else if (report.contains("over")) {
        overStatus_ = report.value("over", 0);
        if (!Busy()) Finish();   // else once the last keys are stored
    }
}

void Room::Finish() {
    const int status = *overStatus_;
    overStatus_.reset();
    if (Shared()) {
        // Told to the other servers with the log's length, for them to tell once they have read it all.
        TableWait end;
        end.over = status;
        end.n = static_cast<std::int64_t>(table.log.size());
        Publish(end);
        Mutate(
            [status](online::Table& t) {
                t.over = true;
                t.status = status;
                return std::string();
            },
            [](std::string) {});
        table.over = true;
        table.status = status;
        File([self = shared_from_this()] { self->Broadcast(json{{"t", "over"}, {"status", self->table.status}}.dump()); });
        holder = false;
        server_.store->ReleaseLease(table.settings.code, server_.id, [](Answer<bool>) {});
        server_.store->Retire(table.settings.code, static_cast<std::int64_t>(server_.options.keepHours * 3600 * 1000),
                              [](Answer<bool>) {});
        return;
    }
    table.over = true;
    table.status = status;
    SaveMeta();
    // The end is told once the finished journal is on disk.
    File([self = shared_from_this()] { self->Broadcast(json{{"t", "over"}, {"status", self->table.status}}.dump()); });
}

void Room::CheckTakeovers() {
    if (!table.started || table.over) return;
    if (Shared() && !holder) return;   // the holder's to decide
    // Only while a person remains: a table nobody is at waits for them.
    if (table.PeopleConnected() == 0 && !AnybodyElsewhere()) return;
    const auto now = Clock::now();
    const auto after = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(server_.options.takeoverSeconds));
    Clock::time_point next = Clock::time_point::max();
    for (int s = 1; s <= table.settings.seats; ++s) {
        const auto& seat = table.seats[static_cast<std::size_t>(s)];
        if (seat.computerSeat || !seat.taken || seat.computerHolds || seat.connections > 0) continue;
        if (seat.elsewhere) {   // at another server
            goneSince_[static_cast<std::size_t>(s)] = now;
            continue;
        }
        const auto due = goneSince_[static_cast<std::size_t>(s)] + after;
        online::Entry entry;
        if (due <= now) {
            if (table.TakeOver(s, entry)) StoreChange(entry);
        } else {
            next = std::min(next, due);
        }
    }
    if (next != Clock::time_point::max()) {
        takeover_.expires_at(next);
        takeover_.async_wait([weak = weak_from_this()](beast::error_code error) {
            if (auto self = weak.lock(); self && !error) self->CheckTakeovers();
        });
    }
}

void Room::File(std::function<void()> done) {
    const fs::path folder = fs::path(server_.options.stateDir) / "finished";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    server_.WriteFile(folder / (table.settings.code + ".journal"), JournalText(table), [done](bool) {
        if (done) done();
    });
}

// ---- Room, with --redis ----

bool Room::Shared() const { return server_.store != nullptr; }

bool Room::HasSessions() const {
    return std::any_of(sessions_.begin(), sessions_.end(), [](const std::weak_ptr<Session>& s) { return !s.expired(); });
}

void Room::Later(int ms, std::function<void()> call) {
    auto timer = std::make_shared<asio::steady_timer>(server_.io, std::chrono::milliseconds(ms));
    timer->async_wait([timer, self = shared_from_this(), call = std::move(call)](beast::error_code error) {
        if (!error && !self->dropped_) call();
    });
}

void Room::Publish(const TableWait& word) {
    server_.store->PublishWait(table.settings.code, word, [self = shared_from_this(), word](Answer<bool> a) {
        if (a.Ok() || self->dropped_) return;
        self->Later(200, [self, word] {
            const bool current = word.changed || word.over >= 0 || (self->holder && self->table.awaitedN == word.n);
            if (current) self->Publish(word);
        });
    });
}

void Room::Begin() {
    Follow();
    FollowWaits();
    LeaseTick();
}

void Room::Drop() {
    dropped_ = true;
    server_.store->StopWaiting(table.settings.code);
    StopReplica();
    leaseTimer_.cancel();
    takeover_.cancel();
    if (holder) server_.store->ReleaseLease(table.settings.code, server_.id, [](Answer<bool>) {});
    holder = false;
}

void Room::Refresh(const TableRecord& record) {
    if (record.version < version) return;   // older than what this server saved
    FromRecord(record, table);
    version = record.version;
}

void Room::Mutate(std::function<std::string(online::Table&)> change, std::function<void(std::string)> done,
                  int tries) {
    const std::string code = table.settings.code;
    server_.store->Load(code, [self = shared_from_this(), change, done, tries](Answer<std::optional<TableRecord>> a) {
        if (!a.Ok()) return done("the server cannot store the table now");
        if (!a.value) return done("no such table");
        self->Refresh(*a.value);
        const TableRecord before = ToRecord(self->table, self->version);
        if (std::string why = change(self->table); !why.empty()) return done(why);
        self->server_.store->SaveIf(ToRecord(self->table, self->version), self->version,
                                    [self, change, done, tries, before](Answer<bool> saved) {
                                        if (saved.Ok() && saved.value) {
                                            ++self->version;
                                            TableWait changed;
                                            changed.changed = true;
                                            self->Publish(changed);
                                            return done("");
                                        }
                                        FromRecord(before, self->table);   // as Redis has it
                                        if (!saved.Ok()) return done("the server cannot store the table now");
                                        if (tries <= 1) return done("the table is busy; try again");
                                        self->Mutate(change, done, tries - 1);   // another server saved it first
                                    });
    });
}

void Room::StoreKey(const online::Entry& entry, const std::shared_ptr<Session>& from, int awaited) {
    queue_.push_back({{entry}, false, from, awaited});
    AppendNext();
}

// One append out at a time: each is made for the log as this server last
// saw it, and the next is weighed against what the one before did.
void Room::AppendNext() {
    if (appending_ || queue_.empty() || dropped_) return;
    appending_ = true;
    const auto count = static_cast<std::int64_t>(table.log.size());
    std::vector<LogEntry> entries;
    for (const online::Entry& e : queue_.front().entries) entries.push_back(ToLogEntry(e));
    server_.store->Append(table.settings.code, count, entries, [self = shared_from_this(), count](Answer<AppendResult> a) {
        self->appending_ = false;
        if (self->dropped_) return;
        Queued item = std::move(self->queue_.front());
        self->queue_.pop_front();
        const bool stored = a.Ok() && a.value.stored;
        if (stored) self->Apply(count, item.entries, !item.fromReplica);
        // What the log got meanwhile, from other servers.
        for (auto& [from, read] : std::exchange(self->stash_, {})) self->Apply(from, read, true);
        self->Follow();
        if (stored) return self->AppendNext();
        if (!item.from.expired() || item.awaited >= 0) {
            // A person's key: refused, and their wait goes on; they may send it again.
            if (auto session = item.from.lock())
                session->Send(online::Refusal(a.Ok() ? "the table moved on" : "the server cannot store keys now"));
            if (self->table.awaitedSeat < 0 && self->table.awaitedN == static_cast<std::int64_t>(self->table.keys))
                self->table.awaitedSeat = item.awaited;
            return self->CatchUp([self] { self->AppendNext(); });
        }
        // The server's own entries: tried again once the log is read, if they still hold.
        self->queue_.push_front(std::move(item));
        const int pause = a.Ok() ? 0 : 200;   // Redis away: a while
        self->Later(pause, [self] {
            self->CatchUp([self] {
                self->StillValid();
                self->AppendNext();
            });
        });
    });
}

void Room::StillValid() {
    bool replicaBehind = false;
    std::int64_t keys = table.keys;
    std::erase_if(queue_, [&](const Queued& q) {
        const online::Entry& first = q.entries.front();
        if (first.seat == 0) return !table.log.empty();   // the set-up, typed already
        if (!first.IsKey()) return table.seats[static_cast<std::size_t>(first.seat)].computerHolds == first.computerOn;
        if (q.fromReplica && (replicaBehind || q.keysAt != keys)) {
            // The log took a key that the replica's computer did not type
            // (or its own, whose answer was lost): it starts again from the log.
            replicaBehind = true;
            return true;
        }
        ++keys;
        return false;
    });
    if (replicaBehind && holder) {
        StopReplica();
        StartReplica();
    }
}

void Room::CatchUp(std::function<void()> then) {
    const auto from = static_cast<std::int64_t>(table.log.size());
    server_.store->Read(table.settings.code, from, [self = shared_from_this(), from, then](Answer<std::vector<LogEntry>> a) {
        if (self->dropped_) return;
        if (!a.Ok()) return self->Later(200, [self, then] { self->CatchUp(then); });
        self->Apply(from, a.value, true);
        then();
    });
}

void Room::Apply(std::int64_t from, const std::vector<LogEntry>& entries, bool toReplica) {
    std::vector<online::Entry> converted;
    for (const LogEntry& e : entries) converted.push_back(FromLogEntry(e));
    Apply(from, converted, toReplica);
}

// Entries at `from` on join the log where it has not got them yet; they are
// relayed, and given to the replica unless it typed them.
void Room::Apply(std::int64_t from, const std::vector<online::Entry>& entries, bool toReplica) {
    json list = json::array();
    std::string forReplica;
    const auto first = static_cast<std::int64_t>(table.log.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int64_t at = from + static_cast<std::int64_t>(i);
        if (at < static_cast<std::int64_t>(table.log.size())) continue;
        if (at > static_cast<std::int64_t>(table.log.size())) break;
        const online::Entry& entry = entries[i];
        table.Append(entry);
        if (!entry.IsKey()) table.Change(entry);
        list.push_back(online::EntryJson(entry));
        if (toReplica) forReplica += online::EntryLine(entry);
    }
    if (list.empty()) return;
    table.started = true;
    if (holder && !forReplica.empty()) WriteReplica(forReplica);
    Broadcast(json{{"t", "log"}, {"from", first}, {"entries", list}}.dump());
    CheckOver();
    CheckTakeovers();
}

void Room::Follow() {
    if (following_ || dropped_) return;
    following_ = true;
    const auto from = std::max(static_cast<std::int64_t>(table.log.size()), readTo_);
    server_.store->Wait(table.settings.code, from, [self = shared_from_this(), from](Answer<std::vector<LogEntry>> a) {
        self->following_ = false;
        if (self->dropped_) return;
        if (!a.Ok()) return self->Later(200, [self] { self->Follow(); });
        self->readTo_ = from + static_cast<std::int64_t>(a.value.size());
        // While an append is out, what was read waits for its answer.
        if (self->appending_)
            self->stash_.emplace_back(from, std::move(a.value));
        else
            self->Apply(from, a.value, true);
        self->Follow();
    });
}

// The other servers' word, for as long as this one does not hold the lease.
void Room::FollowWaits() {
    if (dropped_ || followingWaits_) return;
    followingWaits_ = true;
    server_.store->WaitForWait(table.settings.code, lastWaitId_, [self = shared_from_this()](Answer<std::vector<TableWait>> a) {
        self->followingWaits_ = false;
        if (self->dropped_) return;
        if (!a.Ok()) return self->Later(200, [self] { self->FollowWaits(); });
        bool awaitChanged = false, tableChanged = false;
        for (const TableWait& w : a.value) {
            self->lastWaitId_ = w.id;
            if (w.changed) {
                tableChanged = true;
            } else if (w.over >= 0) {
                self->overAt_ = {w.over, w.n};
            } else if (!self->holder) {
                self->table.Awaits(w.seat, w.n, w.digest);
                awaitChanged = true;
            }
        }
        if (awaitChanged && !self->table.over)
            self->Broadcast(json{{"t", "await"}, {"n", self->table.awaitedN}, {"seat", self->table.awaitedSeat},
                                 {"digest", self->table.digest}}.dump());
        self->CheckOver();
        if (tableChanged)
            self->server_.store->Load(self->table.settings.code, [self](Answer<std::optional<TableRecord>> r) {
                if (self->dropped_ || !r.Ok() || !r.value) return;
                self->Refresh(*r.value);
                self->Broadcast(self->table.Describe().dump());
            });
        if (!self->holder) self->FollowWaits();
    });
}

// The end, told by the holder, is told here once this server has read the whole log.
void Room::CheckOver() {
    if (!overAt_ || table.over || holder || static_cast<std::int64_t>(table.log.size()) < overAt_->second) return;
    table.over = true;
    table.status = overAt_->first;
    Broadcast(json{{"t", "over"}, {"status", table.status}}.dump());
}

// Every third of the lease: the lease renewed by its holder, or taken by
// another server once it runs out; and once a lease, this server's people
// marked present and who sits at the other servers read, for the table's
// "here" and, at the holder, for the computer to take the seats nobody is at.
void Room::LeaseTick() {
    if (dropped_) return;
    const std::string& code = table.settings.code;
    const int ms = server_.options.leaseMs;
    // Presence is marked and read once a lease, kept for two (a server that
    // dies takes back nothing), and marked and taken back at once as people
    // come and go here (Attach, Detach).
    const bool presence = ticks_++ % 3 == 0;
    for (int s = 1; presence && s <= table.settings.seats; ++s)
        if (table.seats[static_cast<std::size_t>(s)].connections > 0)
            server_.store->MarkPresent(code, s, server_.id, 2 * ms, [](Answer<bool>) {});
    if (table.started && !table.over) {
        if (holder) {
            server_.store->RenewLease(code, server_.id, ms, [self = shared_from_this()](Answer<bool> a) {
                if (self->dropped_ || !a.Ok() || a.value || !self->holder) return;
                self->holder = false;   // it ran out: another server has the table's game now
                self->StopReplica();
                self->FollowWaits();
            });
        } else {
            server_.store->TakeLease(code, server_.id, ms, [self = shared_from_this()](Answer<bool> a) {
                if (self->dropped_ || !a.Ok() || !a.value || self->holder || self->table.over) return;
                self->holder = true;
                // Its own game's waits are this server's word now.
                self->server_.store->StopWaitingForWait(self->table.settings.code);
                self->followingWaits_ = false;
                self->CatchUp([self] {
                    if (!self->holder || self->table.over) return;
                    self->replicaRestarts_ = 0;
                    self->StopReplica();
                    self->StartReplica();
                });
            });
        }
    }
    if (presence && ((holder && table.started && !table.over) || HasSessions()))
        server_.store->Present(code, [self = shared_from_this()](Answer<std::array<std::string, 5>> a) {
            if (self->dropped_ || !a.Ok()) return;
            bool changed = false;
            for (std::size_t s = 1; s <= 4; ++s) {
                online::Seat& seat = self->table.seats[s];
                const bool here = seat.Here();
                seat.elsewhere = !a.value[s].empty() && a.value[s] != self->server_.id;
                changed = changed || seat.Here() != here;
            }
            if (self->AnybodyElsewhere()) self->emptySince = Clock::now();
            self->CheckTakeovers();
            if (changed) self->Broadcast(self->table.Describe().dump());
        });
    leaseTimer_.expires_after(std::chrono::milliseconds(std::max(ms / 3, 10)));
    leaseTimer_.async_wait([weak = weak_from_this()](beast::error_code error) {
        if (auto self = weak.lock(); self && !error) self->LeaseTick();
    });
}

// ---- Server ----

std::shared_ptr<Room> Server::Open(const online::OpenRequest& open, std::string& cred, std::string& why) {
    if (static_cast<int>(rooms_.size()) >= options.maxTables) {
        why = "the server has no room for another table";
        return nullptr;
    }
    online::TableSettings settings;
    settings.code = RandomText(12);   // 96 bits
    unsigned char seed[4];
    RandomBytes(seed, 4);
    settings.seed = static_cast<std::uint32_t>(seed[0]) << 24 | seed[1] << 16 | seed[2] << 8 | seed[3];
    settings.seats = open.seats;
    settings.computer = open.computer;
    settings.level = open.level;
    settings.slides = open.slides;
    settings.fast = open.fast;
    cred = RandomText(16);
    auto room = std::make_shared<Room>(*this, online::Table::Open(settings, open.name, Hash(cred)));
    if (!store && !room->OpenFiles(true)) {
        why = "the server cannot store the table now";
        return nullptr;
    }
    rooms_[settings.code] = room;
    return room;
}

void Server::LoadTables() {
    std::error_code error;
    for (const auto& file : fs::directory_iterator(fs::path(options.stateDir) / "tables", error)) {
        if (file.path().extension() != ".json" || file.path().string().ends_with(".state.json")) continue;
        std::ifstream in(file.path());
        json saved = json::parse(in, nullptr, false);
        online::Table table;
        if (saved.is_discarded() || !online::Table::Load(saved, table)) {
            std::fprintf(stderr, "zabro-server: skipped the damaged table %s\n", file.path().c_str());
            continue;
        }
        // The log's whole lines; a line cut short by a crash was never acknowledged.
        std::ifstream log(TablePath(table.settings.code, ".log"));
        std::string line;
        std::size_t good = 0;
        while (std::getline(log, line)) {
            online::Entry entry;
            if (log.eof() || !online::ParseEntryLine(line, entry)) break;
            table.Append(entry);
            good += line.size() + 1;
        }
        fs::resize_file(TablePath(table.settings.code, ".log"), good, error);
        table.started = table.started || !table.log.empty();
        for (const online::Entry& entry : table.log)
            if (!entry.IsKey()) table.seats[static_cast<std::size_t>(entry.seat)].computerHolds = entry.computerOn;
        auto room = std::make_shared<Room>(*this, std::move(table));
        if (!room->OpenFiles(false)) continue;
        if (room->table.started && !room->table.over) room->StartReplica();
        rooms_[room->table.settings.code] = room;
    }
}

void Server::Load(const std::string& code, std::function<void(std::string)> then) {
    auto& waiting = loading_[code];
    waiting.push_back(std::move(then));
    if (waiting.size() > 1) return;
    auto finish = [this, code](std::string why) {
        auto calls = std::move(loading_[code]);
        loading_.erase(code);
        for (auto& call : calls) call(why);
    };
    if (!online::IsCode(code)) return finish("no such table");
    store->Load(code, [this, code, finish](Answer<std::optional<TableRecord>> a) {
        if (!a.Ok()) return finish("the server cannot reach its tables now");
        if (!a.value) return finish("no such table");
        if (auto room = Find(code)) {
            room->Refresh(*a.value);
            return finish("");
        }
        if (static_cast<int>(rooms_.size()) >= options.maxTables) return finish("the server has no room for another table");
        store->Read(code, 0, [this, code, record = *a.value, finish](Answer<std::vector<LogEntry>> log) {
            if (!log.Ok()) return finish("the server cannot reach its tables now");
            if (Find(code)) return finish("");
            online::Table table;
            FromRecord(record, table);
            for (const LogEntry& e : log.value) {
                const online::Entry entry = FromLogEntry(e);
                table.Append(entry);
                if (!entry.IsKey()) table.Change(entry);
            }
            table.started = table.started || !table.log.empty();
            auto room = std::make_shared<Room>(*this, std::move(table));
            room->version = record.version;
            room->created = true;
            rooms_[code] = room;
            room->Begin();
            finish("");
        });
    });
}

void Server::Tick() {
    if (!options.advertise.empty())
        store->Announce(options.advertise, options.leaseMs, [](Answer<bool>) {});
    // The people here learn of a server come or gone, to move there should this one go.
    store->Servers([this](Answer<std::vector<std::string>> a) {
        if (!a.Ok() || a.value == peers) return;
        peers = std::move(a.value);
        const std::string told = json{{"t", "servers"}, {"servers", peers}}.dump();
        for (auto& [code, room] : rooms_) room->Broadcast(told);
    });
    tick_.expires_after(std::chrono::milliseconds(std::max(options.leaseMs / 3, 10)));
    tick_.async_wait([this](beast::error_code error) {
        if (!error) Tick();
    });
}

// Stops cleanly: with --redis the leases held are given back first (for a
// second at most), so that other servers take the tables' games at once.
void Server::Stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
    if (!store) return io.stop();
    auto left = std::make_shared<int>(0);
    for (auto& [code, room] : rooms_) {
        if (!room->holder) continue;
        ++*left;
        store->ReleaseLease(code, id, [this, left](Answer<bool>) {
            if (--*left == 0) io.stop();
        });
    }
    if (*left == 0) return io.stop();
    tick_.expires_after(std::chrono::seconds(1));
    tick_.async_wait([this](beast::error_code) { io.stop(); });
}

void Server::Sweep() {
    const auto keep = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.keepHours * 3600));
    // Once a minute, or as often as a shorter keeping time needs.
    sweep_.expires_after(std::clamp<Clock::duration>(keep, std::chrono::milliseconds(50), std::chrono::seconds(60)));
    sweep_.async_wait([this, keep](beast::error_code error) {
        if (error) return;
        if (store) {
            // Redis keeps them: a table nobody here is at, whose game runs elsewhere (or is over), is let go;
            // one whose game runs here and that nobody anywhere has been at for the time kept is filed
            // here and leaves Redis.
            std::vector<std::string> idle;
            for (auto& [code, room] : rooms_) {
                if (room->HasSessions() || room->Busy()) continue;
                const bool expired = room->holder && !room->AnybodyElsewhere() && Clock::now() - room->emptySince > keep;
                if (expired) {
                    room->File();
                    store->Remove(code, [](Answer<bool>) {});
                }
                if (expired || !room->holder || room->table.over) idle.push_back(code);
            }
            for (const std::string& code : idle) {
                rooms_[code]->Drop();
                rooms_.erase(code);
            }
            return Sweep();
        }
        std::vector<std::string> expired;
        for (auto& [code, room] : rooms_)
            if (room->table.PeopleConnected() == 0 && Clock::now() - room->emptySince > keep) expired.push_back(code);
        for (const std::string& code : expired) {
            rooms_[code]->File();
            std::error_code ignored;
            for (const char* ext : {".json", ".log", ".state.json"}) fs::remove(TablePath(code, ext), ignored);
            rooms_.erase(code);
        }
        Sweep();
    });
}

std::string ContentType(const fs::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".json" || ext == ".webmanifest") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".css") return "text/css";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

void Server::ServeHttp(std::shared_ptr<beast::tcp_stream> stream) {
    auto buffer = std::make_shared<beast::flat_buffer>();
    auto parser = std::make_shared<http::request_parser<http::string_body>>();
    parser->body_limit(4096);
    parser->header_limit(8192);
    stream->expires_after(std::chrono::seconds(30));
    http::async_read(*stream, *buffer, *parser, [this, stream, buffer, parser](beast::error_code error, std::size_t) {
        if (error) return;
        http::request<http::string_body> request = parser->release();
        if (websocket::is_upgrade(request)) {
            if (request.target() != "/ws" && !request.target().starts_with("/ws?")) return;
            stream->expires_never();
            auto session = std::make_shared<Session>(*this, stream->release_socket());
            ++connections;
            session->Start(std::move(request));
            return;
        }
        auto respond = [&](http::status status, std::string body, const std::string& type) {
            auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
            response->set(http::field::server, "zabro-server");
            response->set(http::field::content_type, type);
            response->set(http::field::cache_control, "no-cache");
            response->keep_alive(request.keep_alive());
            response->body() = request.method() == http::verb::head ? std::string() : std::move(body);
            response->prepare_payload();
            http::async_write(*stream, *response, [this, stream, response](beast::error_code e, std::size_t) {
                if (!e && response->keep_alive()) ServeHttp(stream);
            });
        };
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return respond(http::status::method_not_allowed, "only GET\n", "text/plain");
        std::string target(request.target());
        target = target.substr(0, target.find_first_of("?#"));
        if (target.empty() || target.front() != '/' || target.find("..") != std::string::npos ||
            target.find('\\') != std::string::npos || target.find('\0') != std::string::npos || options.webDir.empty())
            return respond(http::status::not_found, "not found\n", "text/plain");
        if (target.back() == '/') target += "index.html";
        const fs::path path = fs::path(options.webDir) / target.substr(1);
        std::ifstream file(path, std::ios::binary);
        std::error_code e;
        if (!file || !fs::is_regular_file(path, e)) return respond(http::status::not_found, "not found\n", "text/plain");
        std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        respond(http::status::ok, std::move(body), ContentType(path));
    });
}

void Server::Accept() {
    acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            if (connections >= options.maxConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);   // one small message a key: no batching
                ServeHttp(std::make_shared<beast::tcp_stream>(std::move(socket)));
            }
        }
        Accept();
    });
}

int Server::Run() {
    std::error_code error;
    fs::create_directories(fs::path(options.stateDir) / "tables", error);
    if (error) {
        std::fprintf(stderr, "zabro-server: cannot use the state folder %s: %s\n", options.stateDir.c_str(),
                     error.message().c_str());
        return 1;
    }
    if (!options.redis.empty()) {
        std::string why;
        const std::optional<RedisAddress> redis = ParseRedisUrl(options.redis, &why);
        if (!redis) {
            std::fprintf(stderr, "zabro-server: --redis %s: %s\n", options.redis.c_str(), why.c_str());
            return 2;
        }
        store = std::make_unique<RedisStore>(io, *redis);
        id = RandomText(12);
    } else {
        LoadTables();
    }
    beast::error_code failure;
    const auto address = asio::ip::make_address(options.address, failure);
    if (failure) {
        std::fprintf(stderr, "zabro-server: '%s' is no address\n", options.address.c_str());
        return 2;
    }
    const tcp::endpoint endpoint(address, options.port);
    acceptor_.open(endpoint.protocol(), failure);
    if (!failure) acceptor_.set_option(asio::socket_base::reuse_address(true), failure);
    if (!failure) acceptor_.bind(endpoint, failure);
    if (!failure) acceptor_.listen(asio::socket_base::max_listen_connections, failure);
    if (failure) {
        std::fprintf(stderr, "zabro-server: cannot listen on %s:%u: %s\n", options.address.c_str(), options.port,
                     failure.message().c_str());
        return 1;
    }
    const auto bound = acceptor_.local_endpoint();
    const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    std::printf("zabro-server: open http://%s:%u/ (tables in %s)\n", host.c_str(), bound.port(),
                store ? options.redis.c_str() : options.stateDir.c_str());
    std::fflush(stdout);
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) { Stop(); });
    if (store) {
        if (options.advertise.empty() && !address.is_unspecified())
            options.advertise = host + ":" + std::to_string(bound.port());
        Tick();
    }
    Accept();
    Sweep();
    io.run();
    if (store)
        for (auto& [code, room] : rooms_) room->Drop();
    rooms_.clear();
    store.reset();
    return 0;
}

}  // namespace

std::string DefaultStateDir() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/zabro-server";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/zabro-server";
    return "zabro-server-state";
}

int Run(const Options& options) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);   // replicas are reaped by the system
    Server server(options);
    return server.Run();
}

}  // namespace server
