// Types a key script's keys the way a headless run does: a key when the game
// waits for one (or has polled an empty keyboard long enough), a key written
// {ahead} right after the key before it was read, and one typed ahead before
// anything was read waiting from the start. Shared by the hosts that play a
// script: the headless runner, resuming and replaying journals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

namespace platform::headless {

// A game that keeps asking whether a key is waiting, without reading one,
// is waiting for a key even if it never says so through WaitForKey.
inline constexpr int PollsThatMeanWaiting = 1000;

class KeyFeed {
public:
    explicit KeyFeed(std::vector<ScriptKey> keys) : keys_(std::move(keys)) { Start(); }
    // A script already checked whole (CheckKeyScript), its keys taken from
    // the text as they are needed: a script may hold far more keys than the
    // game reads.
    explicit KeyFeed(ScriptText checkedScript)
        : owned_(std::make_unique<ScriptText>(std::move(checkedScript))), text_(owned_.get()), reader_(text_->View()) {
        Refill();
        Start();
    }
    explicit KeyFeed(std::string checkedScript) : KeyFeed(ScriptText(std::move(checkedScript))) {}
    // The same with a script kept elsewhere, which must outlive the feed.
    explicit KeyFeed(const ScriptText* checkedScript) : text_(checkedScript), reader_(text_->View()) {
        Refill();
        Start();
    }

    bool Empty() const { return next_ >= keys_.size(); }
    // Presses the next key (Ctrl-Break ends the program); one must be left.
    void Press() {
        idlePolls_ = 0;
        const ScriptKey key = Take();
        if (key.isBreak) Break();
        Keys().push_back(key.key);
    }
    // The game polled: true when the keyboard was empty long enough that the
    // game is waiting for the next key.
    bool PolledEmpty() {
        if (!Keys().empty()) {
            idlePolls_ = 0;
            return false;
        }
        return ++idlePolls_ >= PollsThatMeanWaiting;
    }
    // The game read a key: the next one follows at once if typed ahead.
    void KeyWasRead() {
        idlePolls_ = 0;
        if (!Empty() && keys_[next_].ahead) Press();
    }

private:
    static constexpr std::size_t Slice = 256;

    void Start() {
        if (!keys_.empty() && keys_[0].ahead && !keys_[0].isBreak) Keys().push_back(Take().key);
    }
    ScriptKey Take() {
        const ScriptKey key = keys_[next_++];
        if (Empty()) Refill();
        return key;
    }
    // The next slice of a script's keys, once the last is used up.
    void Refill() {
        if (!text_) return;
        keys_.clear();
        next_ = 0;
        while (keys_.empty() && !reader_.Done()) reader_.Read(keys_, Slice);
        text_->Forget(reader_.Position());   // a long script is not kept in memory behind the game
    }

    std::vector<ScriptKey> keys_;
    std::size_t next_ = 0;
    int idlePolls_ = 0;
    std::unique_ptr<ScriptText> owned_;   // stays in place when the feed moves
    const ScriptText* text_ = nullptr;
    KeyScriptReader reader_{std::string_view()};
};

}  // namespace platform::headless
