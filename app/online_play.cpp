#include "app/online_play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <thread>

#include "app/online_connection.h"
#include "app/online_game.h"
#include "computer/player.h"
#include "online/protocol.h"
#include "platform/key_supplier.h"
#include "platform/program.h"
#include "rules/game_loop.h"

namespace {

using nlohmann::json;

void Say(const std::string& line) { std::fprintf(stderr, "zabro: %s\n", line.c_str()); }

// Where the window keeps its seats' credentials: the state folder.
std::string CredentialFolder() {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) base = state;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/state";
    else return {};
    base += "/zabro";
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
        std::ofstream out(temporary);
        out << json{{"seat", credential.seat}, {"cred", credential.cred}, {"server", address.host + ":" + address.port}}
                   .dump()
            << "\n";
        if (!out) return;
    }
    chmod(temporary.c_str(), 0600);
    std::rename(temporary.c_str(), path.c_str());
}

// The game's host at a table: the log's keys typed at the game's waits,
// this seat's keys sent to the server, everything else from the live host.
class OnlineHost final : public platform::Host {
public:
    OnlineHost(const OnlineOptions& options, platform::Host& live, platform::headless::HeadlessHost* headless,
               OnlineConnection& connection, ServerAddress address, Credential credential)
        : options_(options), live_(live), headless_(headless), connection_(&connection),
          address_(std::move(address)), credential_(credential), script_(options.script.begin(), options.script.end()) {}

    struct Reload {};

    // Before the game starts: the table's settings.
    bool WaitForTable() {
        while (!table_.is_object()) {
            if (!Take(200)) return false;
        }
        return true;
    }
    std::uint32_t Seed() const { return table_.value("seed", 0u); }
    bool Easy() const { return table_.value("level", std::string()) == "easy"; }
    bool Over() const { return over_; }

    // A fresh run from the start of the log.
    void Restart() {
        consumed_ = 0;
        pending_ = {};
        for (const online::Entry& entry : log_) pending_.push_back(entry);
        sent_ = false;
        if (options_.level) {
            computer::Settings settings;
            settings.seed = Seed() ^ static_cast<std::uint32_t>(credential_.seat);
            computerKeys_ = computer::SupplierFor(settings, credential_.seat);
        }
    }

    double Now() override { return behind_ ? now_ : live_.Now() + offset_; }
    void SleepUntil(double deadline) override {
        if (behind_) now_ = std::max(now_, deadline);
        else Serve([&] { live_.SleepUntil(deadline - offset_); });
    }
    void PollEvents() override {
        ServeLive();
        if (!platform::Keys().empty()) {
            idlePolls_ = 0;
            return;
        }
        if (++idlePolls_ >= 1000) WaitForKeyEvent();
    }
    void WaitForKeyEvent() override {
        idlePolls_ = 0;
        for (;;) {
            while (Take(0)) {}
            SkipChanges();
            CheckDigest();
            if (!pending_.empty()) {
                platform::headless::ScriptKey key;
                const bool good = TableKeyToScriptKey(pending_.front().key, key);
                pending_.pop_front();
                ++consumed_;
                SetBehind(options_.catchUpFast && pending_.size() > 1);
                if (good) {
                    platform::Keys().push_back(key.key);
                    return;
                }
                continue;
            }
            SetBehind(false);
            if (over_ && !connection_) {
                Say("the table's game ended here before it did on the server");
                throw platform::ScriptExhausted{};
            }
            // A refused key is tried again a little later, while the turn lasts.
            if (sent_ && refused_ && std::chrono::steady_clock::now() - refusedAt_ > std::chrono::milliseconds(200))
                sent_ = refused_ = false;
            if (MyTurn() && !sent_) {
                std::optional<platform::KeyEvent> key = NextOwnKey();
                if (key) {
                    Send({{"t", "key"}, {"k", ScriptKeyToTableKey(*key)}, {"n", consumed_}, {"cred", credential_.cred}});
                    sent_ = true;
                } else if (headless_ && !options_.level) {
                    headless_->WaitForKeyEvent();   // this seat's keys have run out: the run stops
                }
            }
            ServeLive();
            if (!platform::Keys().empty()) return;   // never: the live host's keys are set aside
            Take(20);
        }
    }
    void KeyWasRead() override { idlePolls_ = 0; }
    bool KeysAreRecorded() override { return true; }
    bool HearsSpeaker() override { return live_.HearsSpeaker(); }
    void SpeakerOn(int hz, double at) override {
        if (!behind_) live_.SpeakerOn(hz, at - offset_);
    }
    void SpeakerOff(double at) override {
        if (!behind_) live_.SpeakerOff(at - offset_);
    }
    void ScreenChanged() override { live_.ScreenChanged(); }
    void RealTimeOfDay(int& h, int& m, int& s, int& hund) override { live_.RealTimeOfDay(h, m, s, hund); }
    void Finish(int status) override { live_.Finish(status); }

    // Takes one message, waiting at most waitMs; false when none came.
    bool Take(int waitMs) {
        if (!connection_ || connection_->Closed()) {
            Reconnect();
            return false;
        }
        std::optional<json> message = connection_->Next(waitMs);
        if (!message) return false;
        Handle(*message);
        return true;
    }

    bool refusedWhole = false;   // the server refused the seat or the table

private:
    bool MyTurn() const {
        return credential_.seat > 0 && awaitSeat_ == credential_.seat && awaitN_ == consumed_ && !over_;
    }

    std::optional<platform::KeyEvent> NextOwnKey() {
        while (!typed_.empty()) {
            platform::KeyEvent key = typed_.front();
            typed_.pop_front();
            if (key.ch == 0 && (key.scan == 59 || key.scan == 61)) continue;   // F1, F3: this screen's own
            if (online::CheckTableKey(ScriptKeyToTableKey(key)).empty()) return key;
        }
        while (!script_.empty()) {
            platform::headless::ScriptKey key = script_.front();
            script_.pop_front();
            if (key.isBreak || !online::CheckTableKey(ScriptKeyToTableKey(key.key)).empty()) continue;
            return key.key;
        }
        if (options_.level && computerKeys_.next) {
            // The computer reads the game as it stands: this seat's question.
            if (auto supplied = computerKeys_.next()) {
                computerKeys_.typed(supplied->key);
                return supplied->key;
            }
        }
        return std::nullopt;
    }

    void Handle(const json& message) {
        const std::string type = message.value("t", std::string());
        if (type == "table") {
            table_ = message;
            StartWhenFull();
        } else if (type == "log") {
            const auto from = message.value("from", std::int64_t{0});
            const json& entries = message["entries"];
            if (!entries.is_array()) return;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (from + static_cast<std::int64_t>(i) != static_cast<std::int64_t>(log_.size())) continue;
                online::Entry entry;
                if (!online::ParseEntry(entries[i], entry)) continue;
                log_.push_back(entry);
                pending_.push_back(entry);
                if (entry.IsKey() && entry.seat == credential_.seat) sent_ = false;
            }
        } else if (type == "await") {
            awaitSeat_ = message.value("seat", -1);
            awaitN_ = message.value("n", std::int64_t{-1});
            digests_[awaitN_] = message.value("digest", std::string());
            sent_ = refused_ = false;
        } else if (type == "over") {
            over_ = true;
        } else if (type == "refused") {
            Say("the server refused: " + message.value("reason", std::string()));
            refused_ = true;
            refusedAt_ = std::chrono::steady_clock::now();
        } else if (type == "error") {
            Say("the server closed the connection: " + message.value("reason", std::string()));
        }
    }

    // The opener starts the game once every person's seat is taken.
    void StartWhenFull() {
        if (!options_.open || startSent_ || table_.value("started", false)) return;
        for (const json& seat : table_["seats"])
            if (seat.value("kind", std::string()) == "person" && seat.value("name", std::string()).empty()) return;
        Send({{"t", "start"}});
        startSent_ = true;
    }

    void Send(const json& message) {
        if (connection_ && !connection_->Closed()) connection_->Send(message);
    }

    // A dropped connection comes back with backoff, for up to a minute.
    void Reconnect() {
        if (over_ && pending_.empty()) return;
        const std::string why = connection_ ? connection_->CloseReason() : std::string();
        if (connection_) Say("lost the server (" + why + "); reconnecting");
        connection_ = nullptr;
        owned_.reset();
        int waitMs = 100;
        for (int attempt = 0; attempt < 40; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            waitMs = std::min(waitMs * 2, 2000);
            auto fresh = std::make_unique<OnlineConnection>();
            if (!fresh->Connect(address_, 2000).empty()) continue;
            if (credential_.seat > 0)
                fresh->Send({{"t", "rejoin"}, {"table", address_.table}, {"seat", credential_.seat}, {"cred", credential_.cred}});
            else
                fresh->Send({{"t", "watch"}, {"table", address_.table}});
            owned_ = std::move(fresh);
            connection_ = owned_.get();
            sent_ = false;
            return;
        }
        Say("cannot reach the server at " + address_.host + ":" + address_.port + " any more");
        throw platform::ProgramEnd{1};
    }

    void SkipChanges() {
        while (!pending_.empty() && !pending_.front().IsKey()) {
            pending_.pop_front();
            ++consumed_;
        }
    }

    // At a wait the server's game also reached: the same state, or the game
    // is played again from the log, said once.
    void CheckDigest() {
        auto it = digests_.find(consumed_);
        if (it == digests_.end() || it->second.empty() || checked_ == consumed_) return;
        checked_ = consumed_;
        if (it->second == StateDigest()) return;
        if (reloaded_) {
            Say("this game still differs from the table's; giving up");
            throw platform::ProgramEnd{1};
        }
        reloaded_ = true;
        Say("this game differed from the table's; it is played again from the table's log");
        checked_ = -1;
        throw Reload{};
    }

    void SetBehind(bool behind) {
        if (behind == behind_) return;
        if (behind) now_ = live_.Now() + offset_;
        else offset_ = now_ - live_.Now();
        behind_ = behind;
    }

    // The live host's events: its keys are this person's, set aside for
    // the server rather than read by the game.
    void ServeLive() {
        if (headless_) return;
        Serve([&] { live_.PollEvents(); });
    }
    // Calls into the live host with the game's keys set aside: what the
    // window delivers meanwhile is this person's typing.
    template <typename Call>
    void Serve(Call call) {
        if (headless_) return call();
        std::deque<platform::KeyEvent> gameKeys;
        gameKeys.swap(platform::Keys());
        try {
            call();
        } catch (...) {
            platform::Keys().swap(gameKeys);
            throw;
        }
        for (platform::KeyEvent key : platform::Keys()) typed_.push_back(key);
        platform::Keys().swap(gameKeys);
        // Keys typed while another seat is awaited are not kept for later.
        if (!MyTurn()) typed_.clear();
    }

    const OnlineOptions& options_;
    platform::Host& live_;
    platform::headless::HeadlessHost* headless_;
    OnlineConnection* connection_;
    std::unique_ptr<OnlineConnection> owned_;
    ServerAddress address_;
    Credential credential_;
    std::deque<platform::headless::ScriptKey> script_;
    std::deque<platform::KeyEvent> typed_;
    platform::KeySupplier computerKeys_;
    json table_;
    std::vector<online::Entry> log_;
    std::deque<online::Entry> pending_;
    std::int64_t consumed_ = 0;
    std::map<std::int64_t, std::string> digests_;
    std::int64_t checked_ = -1;
    int awaitSeat_ = -1;
    std::int64_t awaitN_ = -1;
    bool sent_ = false;
    bool refused_ = false;
    std::chrono::steady_clock::time_point refusedAt_;
    bool over_ = false;
    bool startSent_ = false;
    bool reloaded_ = false;
    bool behind_ = false;
    double now_ = 0, offset_ = 0;
    int idlePolls_ = 0;
};

}  // namespace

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
    OnlineConnection connection;
    if (std::string why = connection.Connect(address, 5000); !why.empty()) {
        Say("cannot reach the server at " + address.host + ":" + address.port + ": " + why);
        return 1;
    }
    Credential credential;
    std::optional<Credential> saved = options.open || options.watch ? std::nullopt : LoadCredential(address);
    if (options.open)
        connection.Send({{"t", "open"}, {"name", options.name}, {"seats", options.seats}, {"computer", options.computer},
                         {"level", options.easy ? "easy" : "normal"}, {"slides", options.slides}, {"fast", options.fast}});
    else if (options.watch)
        connection.Send({{"t", "watch"}, {"table", address.table}});
    else if (saved)
        connection.Send({{"t", "rejoin"}, {"table", address.table}, {"seat", saved->seat}, {"cred", saved->cred}});
    else
        connection.Send({{"t", "join"}, {"table", address.table}, {"name", options.name}});
    // The welcome, or why not.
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
        address.table = message->value("table", address.table);
        credential.seat = message->value("seat", 0);
        credential.cred = message->value("cred", std::string());
        if (saved && credential.cred.empty()) credential.cred = saved->cred;
        break;
    }
    if (credential.seat > 0) SaveCredential(address, credential);
    if (options.open) {
        std::printf("%s\n", address.Link().c_str());
        std::fflush(stdout);
    }
    OnlineHost host(options, live, headless, connection, address, credential);
    if (!host.WaitForTable()) {
        Say("the server did not describe the table");
        return 1;
    }
    platform::SetHost(&host);
    int status = 0;
    for (;;) {
        PrepareTableGame(host.Seed(), host.Easy());
        host.Restart();
        try {
            status = RunProgram(RunGame);
        } catch (const OnlineHost::Reload&) {
            continue;
        }
        break;
    }
    host.Finish(status);
    platform::SetHost(nullptr);
    return headless ? headless->ExitStatus(status) : status;
}
