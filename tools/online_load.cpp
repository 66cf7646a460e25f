// The table server under load: opens N tables of four scripted players on a
// server at 127.0.0.1 (or [::1]) and keeps them playing for a set time, each
// player typing a key at a person's pace whenever the table awaits its seat.
// Reports the tables held to the end and the time from sending a key to its
// coming back in the log (key-to-echo), p50 and p99. Stops by itself.
//
//   zabro-online-load --server 127.0.0.1:PORT[,127.0.0.1:PORT2] [--tables N] [--seconds S] [--pace MS]
//
// Given two servers sharing their tables (--redis), each table's first two
// players sit at the first server and the other two at the second.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// One Load is shared by every player and by main's timers. All of them run as handlers of io,
// which a single thread drives, so the counters need no lock.
struct Load {
    asio::io_context io;
    std::vector<tcp::endpoint> servers;
    double paceMs = 1000;
    // Emptied once when the warm-up ends, while the counters below run from the first connection
    // on.
    std::vector<double> latenciesMs;
    int keysSent = 0, refused = 0, failed = 0;
    bool stopping = false;
    std::string lastError;
};

struct Table;

// One scripted player: a connection that answers its seat's waits.
class Player : public std::enable_shared_from_this<Player> {
public:
    Player(Load& load, Table& table, int index, std::uint32_t seed)
        : load_(load), table_(table), index_(index), ws_(load.io), timer_(load.io), random_(seed) {}
    void Connect();
    void Send(const json& message);
    // Closes the TCP socket directly, with no websocket closing handshake. The error is dropped
    // because the socket may never have been opened.
    void Close() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    bool alive = false;
    bool seated = false;

private:
    void Read();
    void OnMessage(const json& message);
    void Write();
    void TypeLater();

    Load& load_;
    Table& table_;
    int index_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    // Messages not yet fully written, oldest first. The front one is being written, as a websocket
    // stream allows one write at a time.
    std::vector<std::string> outgoing_;
    asio::steady_timer timer_;
    std::mt19937 random_;
    std::string cred_;
    int seat_ = 0;
    // logSize_ is the index of the next log entry to take, keys_ the number of taken entries that
    // hold a key, and awaitN_ the count named by the last await.
    std::int64_t logSize_ = 0, keys_ = 0, awaitN_ = -1;
    int awaitSeat_ = -1;
    // True from the start of the pause until the key's echo or a refusal, so a player has at most
    // one key under way.
    bool typing_ = false;
    std::string sentKey_;
    Clock::time_point sentAt_;
};

// Players keep a reference to their table, so it must not move while they live.
struct Table {
    std::string code;
    std::vector<std::shared_ptr<Player>> players;
    bool started = false;
};

void Player::Connect() {
    auto self = shared_from_this();
    // The ten seconds cover both the TCP connect and the websocket handshake. The limit is lifted
    // afterwards, or a quiet table would be cut off.
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
    // With two servers, players 0 and 1 get server 0 and players 2 and 3 get server 1. With one,
    // the remainder is 0 for all.
    const tcp::endpoint& server = load_.servers[static_cast<std::size_t>(index_ / 2) % load_.servers.size()];
    beast::get_lowest_layer(ws_).async_connect(server, [self](beast::error_code error) {
        if (error) {
            ++self->load_.failed;
            self->load_.lastError = error.message();
            return;
        }
        // Without this, small key messages could be held back to be sent together, which would add
        // to the measured time.
        beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
        self->ws_.async_handshake("127.0.0.1", "/ws", [self](beast::error_code error) {
            if (error) {
                ++self->load_.failed;
                self->load_.lastError = error.message();
                return;
            }
            beast::get_lowest_layer(self->ws_).expires_never();
            self->alive = true;
            self->ws_.text(true);
            // Player 0 opens the table. The others are connected only after its welcome has
            // brought the code they join with.
            if (self->index_ == 0)
                self->Send({{"t", "open"}, {"name", "P1"}, {"seats", 4}, {"level", "normal"}});
            else if (!self->table_.code.empty())
                self->Send({{"t", "join"}, {"table", self->table_.code}, {"name", "P" + std::to_string(self->index_ + 1)}});
            self->Read();
        });
    });
}

void Player::Send(const json& message) {
    outgoing_.push_back(message.dump());
    // A length of one means nothing was being written. Otherwise the handler in Write goes on to
    // this message when its turn comes.
    if (outgoing_.size() == 1) Write();
}

void Player::Write() {
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(outgoing_.front()), [self](beast::error_code error, std::size_t) {
        if (error) return;
        self->outgoing_.erase(self->outgoing_.begin());
        if (!self->outgoing_.empty()) self->Write();
    });
}

void Player::Read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code error, std::size_t) {
        if (error) {
            self->alive = false;
            return;
        }
        // With exceptions turned off, malformed text gives a discarded value, which is no object
        // and is skipped below.
        json message = json::parse(beast::buffers_to_string(self->buffer_.data()), nullptr, false);
        // The buffer must be emptied here, as the next read appends to what it holds.
        self->buffer_.consume(self->buffer_.size());
        if (message.is_object()) self->OnMessage(message);
        self->Read();
    });
}

void Player::OnMessage(const json& message) {
    const std::string type = message.value("t", std::string());
    if (type == "welcome") {
        seat_ = message.value("seat", 0);
        cred_ = message.value("cred", std::string());
        seated = true;
        if (index_ == 0) {
            table_.code = message.value("table", std::string());
            for (std::size_t i = 1; i < table_.players.size(); ++i) table_.players[i]->Connect();
        }
    } else if (type == "table" && index_ == 0 && !table_.started) {
        // Seats with an empty name count as free. The started flag keeps later table messages from
        // sending a second start.
        int people = 0;
        for (const json& s : message["seats"]) people += s.value("name", std::string()).empty() ? 0 : 1;
        if (people == 4) {
            table_.started = true;
            Send({{"t", "start"}});
        }
    } else if (type == "log") {
        const auto& entries = message["entries"];
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // An entry's place in the log is from + i, and only the next one expected is taken.
            // With logSize_ 7 and a message from 5, the first two entries are skipped as already
            // counted and the third is taken.
            if (message.value("from", std::int64_t{0}) + static_cast<std::int64_t>(i) != logSize_) continue;
            ++logSize_;
            const json& e = entries[i];
            if (e.contains("k")) ++keys_;
            // The echo is this seat's own entry with the key last sent; the same key from another
            // seat does not end the timing.
            if (typing_ && e.value("s", 0) == seat_ && e.value("k", std::string()) == sentKey_) {
                typing_ = false;
                load_.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt_).count());
            }
        }
    } else if (type == "await") {
        awaitSeat_ = message.value("seat", -1);
        awaitN_ = message.value("n", std::int64_t{-1});
        // Answers only when the log taken so far holds as many keys as the await names: n 12 is
        // answered when keys_ is 12.
        if (awaitSeat_ == seat_ && awaitN_ == keys_ && !typing_) TypeLater();
    } else if (type == "refused") {
        ++load_.refused;
        // A refused key brings no echo, so it is given up without a time and the next await can be
        // answered.
        typing_ = false;
    }
}

// A key of the kind a tidy player types, after a person's pause.
void Player::TypeLater() {
    // Set before the pause, not at sending, so that another await meanwhile does not restart the
    // timer.
    typing_ = true;
    // With a pace of 1000 the pause lies between 500 and 1500 ms.
    std::uniform_real_distribution<double> pause(0.5 * load_.paceMs, 1.5 * load_.paceMs);
    timer_.expires_after(std::chrono::microseconds(static_cast<long>(pause(random_) * 1000)));
    auto self = shared_from_this();
    timer_.async_wait([self](beast::error_code error) {
        if (error || self->load_.stopping) return;
        static const std::vector<std::string> keys = {" ", "1", "2", "3", "4", "S", "F", "E", "N", "Y", "B", "{Enter}"};
        // The key is drawn without a look at the game. The seed is fixed per player, so each draws
        // the same sequence in every run.
        self->sentKey_ = keys[self->random_() % keys.size()];
        // Taken before Send, so any wait in the outgoing queue counts towards the time.
        self->sentAt_ = Clock::now();
        ++self->load_.keysSent;
        self->Send({{"t", "key"}, {"k", self->sentKey_}, {"n", self->awaitN_}, {"cred", self->cred_}});
    });
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    Load load;
    std::string server;
    int tables = 10;
    double seconds = 20, rampMs = 2;
    // Options are read in pairs; an unknown name or a last one without a value is passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--server") server = value;
        else if (option == "--tables") tables = std::atoi(value.c_str());
        else if (option == "--seconds") seconds = std::atof(value.c_str());
        else if (option == "--pace") load.paceMs = std::atof(value.c_str());
        else if (option == "--ramp-ms") rampMs = std::atof(value.c_str());
    }
    // Loopback only, a bounded number of tables and a bounded time.
    bool good = tables >= 1 && tables <= 2000 && seconds > 0 && seconds <= 600;
    // An empty list still makes one pass, in which the missing colon turns it down. After the last
    // server, start is one past the size and the loop ends.
    for (std::size_t start = 0; good && start <= server.size();) {
        const std::size_t comma = std::min(server.find(',', start), server.size());
        const std::string one = server.substr(start, comma - start);
        const auto colon = one.rfind(':');
        beast::error_code error;
        const auto address = asio::ip::make_address(one.substr(0, colon), error);
        // Only numeric addresses parse, so a host name is turned down, as is a third server.
        good = colon != std::string::npos && !error && address.is_loopback() && load.servers.size() < 2;
        if (good) load.servers.emplace_back(address, static_cast<unsigned short>(std::atoi(one.substr(colon + 1).c_str())));
        start = comma + 1;
    }
    if (!good) {
        std::fprintf(stderr, "usage: zabro-online-load --server 127.0.0.1:PORT[,127.0.0.1:PORT] [--tables 1..2000] "
                             "[--seconds 1..600] [--pace MS]\n");
        return 2;
    }
    std::vector<std::unique_ptr<Table>> all;
    asio::steady_timer ramp(load.io);
    for (int t = 0; t < tables; ++t) {
        auto table = std::make_unique<Table>();
        for (int p = 0; p < 4; ++p)
            table->players.push_back(std::make_shared<Player>(load, *table, p, static_cast<std::uint32_t>(t * 4 + p)));
        all.push_back(std::move(table));
    }
    // Tables open a few milliseconds apart, as people arrive.
    int opened = 0;
    // A std::function so that the timer's handler can call it again. The captured references hold
    // because main stays in io.run() while handlers run.
    std::function<void()> openNext = [&] {
        if (opened >= tables || load.stopping) return;
        all[static_cast<std::size_t>(opened++)]->players[0]->Connect();
        ramp.expires_after(std::chrono::microseconds(static_cast<long>(rampMs * 1000)));
        ramp.async_wait([&](beast::error_code e) {
            if (!e) openNext();
        });
    };
    openNext();
    // The measured part starts once every table has had time to open.
    const double warmup = std::max(seconds / 3, tables * rampMs / 1000);
    asio::steady_timer measure(load.io), end(load.io);
    measure.expires_after(std::chrono::milliseconds(static_cast<long>(warmup * 1000)));
    // Drops the times of the warm-up. With 20 seconds and 10 tables that is the first third, about
    // 6.7 seconds, as the ramp takes only 20 ms.
    measure.async_wait([&](beast::error_code) { load.latenciesMs.clear(); });
    end.expires_after(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    end.async_wait([&](beast::error_code) {
        // Keeps pauses still running from sending a key and further tables from opening.
        load.stopping = true;
        int held = 0;
        for (auto& table : all) {
            // A table is held only if its game was started and all four players are seated with
            // their connections still up, so this is checked before the sockets are closed.
            bool whole = table->started;
            for (auto& player : table->players) whole = whole && player->alive && player->seated;
            held += whole ? 1 : 0;
        }
        std::printf("tables %d held %d keys %d echoed %zu refused %d failed %d p50_ms %.2f p99_ms %.2f max_ms %.2f\n",
                    tables, held, load.keysSent, load.latenciesMs.size(), load.refused, load.failed,
                    Percentile(load.latenciesMs, 0.5), Percentile(load.latenciesMs, 0.99),
                    Percentile(load.latenciesMs, 1.0));
        if (!load.lastError.empty()) std::printf("last connection failure: %s\n", load.lastError.c_str());
        std::fflush(stdout);
        for (auto& table : all)
            for (auto& player : table->players) player->Close();
        // Needed for run() to return, since reads and pauses may still be pending.
        load.io.stop();
    });
    load.io.run();
    return 0;
}
