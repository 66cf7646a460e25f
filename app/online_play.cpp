/*
 * Takes a table's address to a finished game: connects, asks for a seat or a watcher's place,
 * waits for the welcome, then runs the game over the same socket. PlayOnline drives these steps in
 * order, and a stored credential decides between rejoining and joining. Its connection passes to
 * SocketLink, through which PlayTable exchanges messages and which swaps in a new connection when
 * the old one is lost. The welcome fills in table code, seat and credential, so saving, printing
 * the link and building SocketLink must follow it.
 */
#include "app/online_play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <thread>

#include "app/online_connection.h"
#include "app/online_host.h"
#include "app/online_game.h"
#include "computer/player.h"
#include "online/protocol.h"
#include "platform/key_supplier.h"
#include "platform/program.h"
#include "rules/game_loop.h"

namespace {

using nlohmann::json;

void Say(const std::string& line) { SayOnline(line); }

// Where the window keeps its seats' credentials: the state folder.
std::string CredentialFolder() {
    std::string base;
    // A variable set to empty counts as unset. With neither set the result is "", on which loading
    // finds nothing and saving does nothing.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) base = state;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/state";
    else return {};
    base += "/zabro";
    // mkdir makes one level at a time, so the parent comes first. On later runs it fails because
    // the folder exists, which does no harm.
    mkdir(base.c_str(), 0700);
    base += "/tables";
    mkdir(base.c_str(), 0700);
    return base;
}

struct Credential {
    int seat = 0;
    std::string cred;
};

std::optional<Credential> LoadCredential(const ServerAddress& address) {
    const std::string folder = CredentialFolder();
    if (folder.empty() || address.table.empty()) return std::nullopt;
    std::ifstream in(folder + "/" + address.table + ".json");
    // With exceptions off, a missing or malformed file yields a discarded value, which is no
    // object and ends at the next check. A field of the wrong type passes that check and is caught
    // below.
    json saved = json::parse(in, nullptr, false);
    if (!saved.is_object() || !saved.contains("seat") || !saved.contains("cred")) return std::nullopt;
    try {
        return Credential{saved["seat"].get<int>(), saved["cred"].get<std::string>()};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void SaveCredential(const ServerAddress& address, const Credential& credential) {
    const std::string folder = CredentialFolder();
    if (folder.empty()) return;
    const std::string path = folder + "/" + address.table + ".json", temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename, which then replaces the old file in
        // one step. A failure seen at the check returns with the previous credential untouched.
        std::ofstream out(temporary);
        out << json{{"seat", credential.seat}, {"cred", credential.cred}, {"server", address.host + ":" + address.port}}
                   .dump()
            << "\n";
        if (!out) return;
    }
    chmod(temporary.c_str(), 0600);
    std::rename(temporary.c_str(), path.c_str());
}

// The program's own WebSocket to the server. Servers sharing their tables
// (docs/online-redis.md) name each other in their welcome: a lost server's
// table is sought at the next of them.
class SocketLink final : public TableLink {
public:
    SocketLink(ServerAddress address, std::unique_ptr<OnlineConnection> connection, const json& welcome)
        : servers_{std::move(address)}, connection_(std::move(connection)) {
        Learn(welcome);
    }
    void Send(const json& message) override { connection_->Send(message); }
    std::optional<json> Next(int waitMs) override {
        std::optional<json> message = connection_->Next(waitMs);
        if (message) Learn(*message);
        return message;
    }
    bool Closed() override { return connection_->Closed(); }
    std::string CloseReason() override { return connection_->CloseReason(); }
    // Tries for about a minute, each time the next server, waiting longer each time.
    bool Reconnect(const json& hello) override {
        // The reason comes from the old connection, which stays in place until a new one has
        // connected.
        SayOnline("lost the server (" + connection_->CloseReason() + "); reconnecting");
        int waitMs = 100;
        for (int attempt = 0; attempt < 40; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            // The waits run 100, 200, 400, 800, 1600 and from then on 2000 ms.
            waitMs = std::min(waitMs * 2, 2000);
            // Steps on before connecting: with three servers, a loss at 0 tries 1, 2, then 0
            // again. With one server the index stays 0.
            current_ = (current_ + 1) % servers_.size();
            auto fresh = std::make_unique<OnlineConnection>();
            if (!fresh->Connect(servers_[current_], 2000).empty()) continue;
            // The answer to hello is not awaited here; it arrives later through Next like other
            // messages.
            fresh->Send(hello);
            connection_ = std::move(fresh);
            return true;
        }
        return false;
    }

private:
    // The servers a welcome or a "servers" message names ("HOST:PORT"),
    // besides those known.
    void Learn(const json& message) {
        const std::string type = message.value("t", std::string());
        if ((type != "welcome" && type != "servers") || !message.contains("servers")) return;
        const json& servers = message["servers"];
        // The limit of 16 includes the link's own server. Entries that are not strings or do not
        // parse are passed over.
        for (std::size_t i = 0; servers.is_array() && i < servers.size() && servers_.size() < 16; ++i) {
            if (!servers[i].is_string()) continue;
            ServerAddress address;
            if (!ParseServerUrl("http://" + servers[i].get<std::string>() + "/", address).empty()) continue;
            address.table = servers_.front().table;
            // Host and port are compared as text, so two spellings of one host count as two
            // servers.
            if (std::none_of(servers_.begin(), servers_.end(), [&](const ServerAddress& known) {
                    return known.host == address.host && known.port == address.port;
                }))
                servers_.push_back(address);
        }
    }

    // Never empty: the constructor puts in the first and nothing is removed, which front() and the
    // remainder in Reconnect rely on.
    std::vector<ServerAddress> servers_;   // the first: the link's
    std::size_t current_ = 0;
    std::unique_ptr<OnlineConnection> connection_;
};

}  // namespace

void SayOnline(const std::string& line) { std::fprintf(stderr, "zabro: %s\n", line.c_str()); }

// Returns 2 for an unusable address, 1 when the server cannot be reached, refuses or stays silent,
// else the game's status.
int PlayOnline(const OnlineOptions& options, platform::Host& live, platform::headless::HeadlessHost* headless) {
    ServerAddress address;
    if (std::string wrong = ParseServerUrl(options.url, address); !wrong.empty()) {
        Say(wrong);
        return 2;
    }
    if (!options.open && address.table.empty()) {
        Say("'" + options.url + "' names no table: a table's link ends in ?table=CODE");
        return 2;
    }
    auto owned = std::make_unique<OnlineConnection>();
    // Valid only while the first connection lives: after the move into SocketLink, a reconnect
    // destroys the object it refers to.
    OnlineConnection& connection = *owned;
    if (std::string why = connection.Connect(address, 5000); !why.empty()) {
        Say("cannot reach the server at " + address.host + ":" + address.port + ": " + why);
        return 1;
    }
    Credential credential;
    std::optional<Credential> saved = options.open || options.watch ? std::nullopt : LoadCredential(address);
    if (options.open)
        connection.Send({{"t", "open"}, {"name", options.name}, {"seats", options.seats}, {"computer", options.computer},
                         {"level", options.tableLevel}, {"slides", options.slides}, {"fast", options.fast}});
    else if (options.watch)
        connection.Send({{"t", "watch"}, {"table", address.table}});
    else if (saved)
        connection.Send({{"t", "rejoin"}, {"table", address.table}, {"seat", saved->seat}, {"cred", saved->cred}});
    else
        connection.Send({{"t", "join"}, {"table", address.table}, {"name", options.name}});
    // The welcome, or why not.
    json welcome;
    // Counts passes of up to 100 ms each, so a silent server is given up after about ten seconds,
    // a closed connection at once.
    for (int waited = 0;; waited += 100) {
        std::optional<json> message = connection.Next(100);
        if (!message) {
            if (connection.Closed() || waited > 10000) {
                Say("the server did not answer: " + connection.CloseReason());
                return 1;
            }
            continue;
        }
        const std::string type = message->value("t", std::string());
        if (type == "refused" || type == "error") {
            Say("the server refused: " + message->value("reason", std::string()));
            return 1;
        }
        if (type != "welcome") continue;
        welcome = *message;
        address.table = message->value("table", address.table);
        credential.seat = message->value("seat", 0);
        credential.cred = message->value("cred", std::string());
        // A welcome without a credential must not overwrite the stored one with an empty string
        // when it is saved below.
        if (saved && credential.cred.empty()) credential.cred = saved->cred;
        break;
    }
    if (credential.seat > 0) SaveCredential(address, credential);
    if (options.open) {
        std::printf("%s\n", address.Link().c_str());
        // Flushed now so that a program reading the output through a pipe gets the link while the
        // game is still running.
        std::fflush(stdout);
    }
    SocketLink link(address, std::move(owned), welcome);
    // Without a headless host the function is empty, which OnlineHost tests before calling it.
    const int status = PlayTable(options, live, link, {address.table, credential.seat, credential.cred},
                                 headless ? std::function<void()>([headless] { headless->WaitForKeyEvent(); })
                                          : std::function<void()>());
    return headless ? headless->ExitStatus(status) : status;
}
