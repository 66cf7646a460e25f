// The replica feeds its game one logged key at each wait, exactly as a
// journal is played; while it has no key to feed and the game waits for a
// person, it says so and reads on. Its computer players type only once every
// entry it was sent has been read, so a restarted replica replays its log
// before anybody types.
#include "app/replica.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "app/online_game.h"
#include "app/state_json.h"
#include "computer/player.h"
#include "online/protocol.h"
#include "platform/host.h"
#include "platform/key_supplier.h"
#include "platform/program.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"

namespace {

using nlohmann::json;

void Say(const json& message) {
    const std::string line = message.dump() + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw platform::ScriptExhausted{};   // nobody listens any more
        done += static_cast<std::size_t>(n);
    }
}

class ReplicaHost final : public platform::Host {
public:
    double Now() override { return now_; }
    void SleepUntil(double deadline) override {
        if (deadline > now_) now_ = deadline;
    }
    void PollEvents() override {
        if (!platform::Keys().empty()) {
            idlePolls_ = 0;
            return;
        }
        if (++idlePolls_ >= 1000) WaitForLog(true);
    }
    void WaitForKeyEvent() override { WaitForLog(false); }
    // A game polling for a key is fed one after exactly as many polls as a
    // journal's replay waits; a change of seat holder there must not change
    // that count (the computer types only where the game reads a key).
    void WaitForLog(bool polled) {
        idlePolls_ = 0;
        for (;;) {
            Read(false);
            if (FeedOne()) return;
            // A seat the computer now holds: the keyboard asks it again.
            if (computerChanged_ && !polled) {
                computerChanged_ = false;
                return;
            }
            if (entriesRead_ < restore_) {
                Read(true);
                continue;
            }
            Say({{"await", AwaitedSeat()}, {"n", keysRead_}, {"digest", StateDigest()}});
            Read(true);
        }
    }
    // Logged keys come first: the computer waits until none is left.
    bool KeysAreRecorded() override {
        Read(false);
        ApplyChanges();
        while (pending_.empty() && entriesRead_ < restore_) Read(true);
        return !pending_.empty();
    }
    // The entries of the log the server sends first: all of them are read
    // before the computer types.
    void Restore(long entries) { restore_ = entries; }
    void KeyWasRead() override { idlePolls_ = 0; }
    bool HearsSpeaker() override { return false; }
    void SpeakerOn(int, double) override {}
    void SpeakerOff(double) override {}
    void ScreenChanged() override {}

    // The computer typed a key for the seat it holds: it is pressed now,
    // at the game's wait, as a logged key is, and goes into the log as such
    // (whether the game then reads it or throws it away).
    void ComputerTyped(platform::KeyEvent key) {
        ++entriesRead_;
        ++keysRead_;
        Say({{"key", ScriptKeyToTableKey(key)}, {"s", game.currentPlayer}});
    }

private:
    // Takes what standard input holds (waiting for it when block says so).
    void Read(bool block) {
        for (;;) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&in, 1, block ? -1 : 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return;
            char buffer[65536];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw platform::ScriptExhausted{};   // the server has gone
            text_.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = text_.find('\n')) != std::string::npos;) {
                online::Entry entry;
                if (online::ParseEntryLine(std::string_view(text_).substr(0, end), entry)) pending_.push_back(entry);
                text_.erase(0, end + 1);
            }
            block = false;
        }
    }
    // Changes of who holds a seat at the front of the entries take effect.
    void ApplyChanges() {
        while (!pending_.empty() && !pending_.front().IsKey()) {
            computer::PlaySeat(pending_.front().seat, pending_.front().computerOn);
            computerChanged_ = computerChanged_ || pending_.front().computerOn;
            pending_.pop_front();
            ++entriesRead_;
        }
    }
    bool FeedOne() {
        ApplyChanges();
        if (pending_.empty()) return false;
        platform::headless::ScriptKey key;
        const bool good = TableKeyToScriptKey(pending_.front().key, key);
        pending_.pop_front();
        ++entriesRead_;
        ++keysRead_;
        if (!good) return false;
        platform::Keys().push_back(key.key);
        return true;
    }

    double now_ = 0;
    int idlePolls_ = 0;
    std::string text_;
    std::deque<online::Entry> pending_;
    long entriesRead_ = 0;
    // The keys among them: a change of seat holder may reach the log before
    // or after a key the computer typed meanwhile, so waits are counted in keys.
    long keysRead_ = 0;
    long restore_ = 0;
    bool computerChanged_ = false;
};

}  // namespace

int RunReplica(const std::string& statePath) {
    // The first line names the table's settings.
    std::string first;
    for (char c; first.size() < 4096;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 3;
        if (c == '\n') break;
        first += c;
    }
    json settings = json::parse(first, nullptr, false);
    if (!settings.is_object() || !settings.contains("seed") || !settings["seed"].is_number_unsigned()) return 2;
    const auto seed = settings["seed"].get<std::uint32_t>();
    const int level = ComputerLevelNamed(settings.value("level", std::string("normal")));
    PrepareTableGame(seed, level < 0 ? 1 : level);
    computer::Settings computerSettings;
    computerSettings.seed = seed;
    // A seat it takes over is a person's who is away: it does not wait for
    // them at the quit question or the instructions.
    computerSettings.leavesPersonScreens = true;
    ReplicaHost host;
    host.Restore(settings.value("restore", 0L));
    // The computer plays the seats the set-up gives it and those PlaySeat names.
    platform::KeySupplier computerKeys = computer::SupplierFor(computerSettings, 0);
    platform::SetKeySupplier({computerKeys.next, [&](platform::KeyEvent key) {
                                  computerKeys.typed(key);
                                  host.ComputerTyped(key);
                              },
                              {}});
    platform::SetHost(&host);
    int status = 3;
    try {
        status = RunProgram(RunGame);
    } catch (const platform::ScriptExhausted&) {
    }
    platform::SetHost(nullptr);
    if (status == 3) return status;
    // The last state is on disk before the server hears of the end.
    if (!statePath.empty()) {
        std::ofstream out(statePath + ".tmp");
        out << GameStateJson() << "\n";
        out.close();
        if (out) std::rename((statePath + ".tmp").c_str(), statePath.c_str());
    }
    try {
        Say({{"over", status}, {"digest", StateDigest()}});
    } catch (const platform::ScriptExhausted&) {
    }
    return status;
}
