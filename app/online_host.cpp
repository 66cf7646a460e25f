#include "app/online_host.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <cstdlib>
#include <utility>

#include "app/command_line.h"
#include "app/online_game.h"
#include "app/state_json.h"
#include "computer/player.h"
#include "dialogs/awaited_answer.h"
#include "online/protocol.h"
#include "platform/key_supplier.h"
#include "platform/program.h"
#include "rules/game_loop.h"

namespace {

using nlohmann::json;

void Say(const std::string& line) { SayOnline(line); }

// The game's host at a table: the log's keys typed at the game's waits,
// this seat's keys sent to the server, everything else from the live host.
class OnlineHost final : public platform::Host {
public:
    OnlineHost(const OnlineOptions& options, platform::Host& live, TableLink& link, SeatCredential credential,
               std::function<void()> scriptRanOut)
        : options_(options), live_(live), link_(link), credential_(std::move(credential)),
          scriptRanOut_(std::move(scriptRanOut)), script_(options.script.begin(), options.script.end()) {}

    // The game is to be played again from the start of the log.
    bool TakeReload() { return std::exchange(reload_, false); }

    // Before the game starts: the table's settings.
    bool WaitForTable() {
        while (!table_.is_object()) {
            if (!Take(200)) return false;
        }
        return true;
    }
    std::uint32_t Seed() const { return table_.value("seed", 0u); }
    // The computer's level at this table: 0 easy, 1 normal, 2 hard.
    int Level() const {
        const int level = ComputerLevelNamed(table_.value("level", std::string("normal")));
        return level < 0 ? 1 : level;
    }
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
            if (std::optional<platform::KeyEvent> own = NextScreenKey()) {
                platform::Keys().push_back(*own);   // read by this screen's game alone
                return;
            }
            if (options_.standing) options_.standing(consumed_, awaitSeat_, awaitN_);
            // A refused key is tried again a little later, while the turn lasts.
            if (sent_ && refused_ && std::chrono::steady_clock::now() - refusedAt_ > std::chrono::milliseconds(200))
                sent_ = refused_ = false;
            if (MyTurn() && !sent_) {
                std::optional<platform::KeyEvent> key = NextOwnKey();
                if (key) {
                    Send({{"t", "key"}, {"k", ScriptKeyToTableKey(*key)}, {"n", consumed_}, {"cred", credential_.cred}});
                    if (!options_.keysSentPath.empty())
                        if (std::FILE* sent = std::fopen(options_.keysSentPath.c_str(), "a")) {
                            std::fprintf(sent, "%lld %s\n", static_cast<long long>(consumed_),
                                         ScriptKeyToTableKey(*key).c_str());
                            std::fclose(sent);
                        }
                    sent_ = true;
                } else if (scriptRanOut_ && !options_.level) {
                    scriptRanOut_();   // this seat's keys have run out: the run stops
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
        if (link_.Closed()) {
            Reconnect();
            return false;
        }
        std::optional<json> message = link_.Next(0);
        if (!message && waitMs > 0) {
            // The live host is served while the link waits: the page yields to the browser.
            Serve([&] { message = link_.Next(waitMs); });
        }
        if (!message) return false;
        Handle(*message);
        return true;
    }

    bool refusedWhole = false;   // the server refused the seat or the table

private:
    bool MyTurn() const {
        return credential_.seat > 0 && awaitSeat_ == credential_.seat && awaitN_ == consumed_ && !over_;
    }

    static bool IsScreenKey(platform::KeyEvent key) { return key.ch == 0 && (key.scan == 59 || key.scan == 61); }

    // F1 (sound) and F3 (music) are this screen's own: never sent, they are
    // read by this game alone where it takes them, at the draw, once it has
    // read the whole log, whoever's turn it is. Neither changes what the
    // game reads next, so its game stays the table's. Pressed at another
    // wait, they are dropped: no other wait takes them.
    std::optional<platform::KeyEvent> NextScreenKey() {
        const bool atDraw = awaitedAnswer.kind == AnswerKind::Draw;
        if (!screenKeys_.empty()) {
            if (!atDraw) {
                screenKeys_.clear();
            } else {
                platform::KeyEvent key = screenKeys_.front();
                screenKeys_.pop_front();
                return key;
            }
        }
        // A key script's F1 or F3 waits for the next draw; this seat's
        // other keys are taken past it meanwhile.
        if (atDraw && !script_.empty() && !script_.front().isBreak && IsScreenKey(script_.front().key)) {
            platform::KeyEvent key = script_.front().key;
            script_.pop_front();
            return key;
        }
        return std::nullopt;
    }

    std::optional<platform::KeyEvent> NextOwnKey() {
        while (!typed_.empty()) {
            platform::KeyEvent key = typed_.front();
            typed_.pop_front();
            if (online::CheckTableKey(ScriptKeyToTableKey(key)).empty()) return key;
        }
        for (auto it = script_.begin(); it != script_.end();) {
            if (!it->isBreak && IsScreenKey(it->key)) {
                ++it;   // kept for the next draw
                continue;
            }
            platform::headless::ScriptKey key = *it;
            it = script_.erase(it);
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
                if (entry.IsKey() && entry.seat == credential_.seat) {
                    sent_ = false;
                    Notice("");   // taken: a refusal shown before is over
                }
            }
        } else if (type == "await") {
            awaitSeat_ = message.value("seat", -1);
            awaitN_ = message.value("n", std::int64_t{-1});
            digests_[awaitN_] = message.value("digest", std::string());
            sent_ = refused_ = false;
            if (awaitSeat_ != credential_.seat) Notice("");
        } else if (type == "over") {
            over_ = true;
        } else if (type == "refused") {
            Notice("the server refused: " + message.value("reason", std::string()), true);
            refused_ = true;
            refusedAt_ = std::chrono::steady_clock::now();
        } else if (type == "error") {
            Notice("the server closed the connection: " + message.value("reason", std::string()));
        }
    }

    // A line for the person: on standard error (the page: its notice) and
    // in the window (its title, and a bar over the picture for a few
    // seconds) until it is over ("": nothing more to say). A refusal
    // again is shown again in the window, not said again.
    void Notice(const std::string& line, bool showAgain = false) {
        if (line == notice_) {
            if (showAgain && !line.empty()) live_.ShowNotice(line);
            return;
        }
        notice_ = line;
        if (!line.empty()) Say(line);
        live_.ShowNotice(line);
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
        if (!link_.Closed()) link_.Send(message);
    }

    // A dropped connection comes back (the link tries with backoff).
    void Reconnect() {
        if (over_ && pending_.empty()) return;
        const json hello = credential_.seat > 0 ? json{{"t", "rejoin"}, {"table", credential_.table},
                                                       {"seat", credential_.seat}, {"cred", credential_.cred}}
                                                : json{{"t", "watch"}, {"table", credential_.table}};
        if (!Serve([&] { return link_.Reconnect(hello); })) {
            Say("cannot reach the server any more");
            throw platform::ProgramEnd{1};
        }
        sent_ = false;
    }

    // Changes of seat holder are the server's business: not counted.
    void SkipChanges() {
        while (!pending_.empty() && !pending_.front().IsKey()) pending_.pop_front();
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
        if (const char* keep = std::getenv("ZABRO_ONLINE_DIFFERED"); keep && *keep) {
            // For finding out why: the state that differed, and where.
            if (std::FILE* out = std::fopen(keep, "w")) {
                std::fprintf(out, "n %lld server %s\n%s\n", static_cast<long long>(consumed_), it->second.c_str(),
                             GameStateJson().c_str());
                std::fclose(out);
            }
        }
        Say("this game differed from the table's; it is played again from the table's log");
        checked_ = -1;
        reload_ = true;
        // Out of the game without its closing screen; PlayTable starts it again.
        throw platform::ScriptExhausted{};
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
        if (!options_.headless) Serve([&] { live_.PollEvents(); });
    }
    // Calls into the live host with the game's keys set aside: what the
    // window delivers meanwhile is this person's typing.
    template <typename Call>
    auto Serve(Call call) -> decltype(call()) {
        if (options_.headless) return call();
        std::deque<platform::KeyEvent> gameKeys;
        gameKeys.swap(platform::Keys());
        struct Restore {
            OnlineHost& host;
            std::deque<platform::KeyEvent>& gameKeys;
            ~Restore() {
                for (platform::KeyEvent key : platform::Keys())
                    (IsScreenKey(key) ? host.screenKeys_ : host.typed_).push_back(key);
                platform::Keys().swap(gameKeys);
                // Keys typed while another seat is awaited are not kept for later.
                if (!host.MyTurn()) host.typed_.clear();
            }
        } restore{*this, gameKeys};
        return call();
    }

    const OnlineOptions& options_;
    platform::Host& live_;
    TableLink& link_;
    SeatCredential credential_;
    std::function<void()> scriptRanOut_;
    std::deque<platform::headless::ScriptKey> script_;
    std::deque<platform::KeyEvent> typed_;
    std::deque<platform::KeyEvent> screenKeys_;   // F1 and F3, for this screen's game alone
    platform::KeySupplier computerKeys_;
    json table_;
    std::vector<online::Entry> log_;
    std::deque<online::Entry> pending_;
    std::int64_t consumed_ = 0;   // the log's keys read so far
    std::map<std::int64_t, std::string> digests_;
    std::int64_t checked_ = -1;
    int awaitSeat_ = -1;
    std::int64_t awaitN_ = -1;
    bool sent_ = false;
    bool refused_ = false;
    std::chrono::steady_clock::time_point refusedAt_;
    bool over_ = false;
    bool startSent_ = false;
    std::string notice_;   // the line the window shows now
    bool reloaded_ = false;
    bool reload_ = false;
    bool behind_ = false;
    double now_ = 0, offset_ = 0;
    int idlePolls_ = 0;
};

}  // namespace

int PlayTable(const OnlineOptions& options, platform::Host& live, TableLink& link, const SeatCredential& credential,
              std::function<void()> scriptRanOut) {
    OnlineHost host(options, live, link, credential, std::move(scriptRanOut));
    if (!host.WaitForTable()) {
        Say("the server did not describe the table");
        return 1;
    }
    platform::SetHost(&host);
    int status = 0;
    for (;;) {
        PrepareTableGame(host.Seed(), host.Level());
        host.Restart();
        status = RunProgram(RunGame);
        if (!host.TakeReload()) break;
    }
    host.Finish(status);
    platform::SetHost(nullptr);
    return status;
}
