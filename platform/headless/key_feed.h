// Types a key script's keys the way a headless run does: a key when the game
// waits for one (or has polled an empty keyboard long enough), a key written
// {ahead} right after the key before it was read, and one typed ahead before
// anything was read waiting from the start. Shared by the hosts that play a
// script: the headless runner, resuming and replaying journals.
#pragma once

#include <vector>

#include "platform/headless/key_script.h"
#include "platform/host.h"

namespace platform::headless {

// A game that keeps asking whether a key is waiting, without reading one,
// is waiting for a key even if it never says so through WaitForKey.
inline constexpr int PollsThatMeanWaiting = 1000;

class KeyFeed {
public:
    explicit KeyFeed(std::vector<ScriptKey> keys) : keys_(std::move(keys)) {
        if (!keys_.empty() && keys_[0].ahead && !keys_[0].isBreak) Keys().push_back(keys_[next_++].key);
    }

    bool Empty() const { return next_ >= keys_.size(); }
    // Presses the next key (Ctrl-Break ends the program); one must be left.
    void Press() {
        idlePolls_ = 0;
        const ScriptKey& key = keys_[next_++];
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
    std::vector<ScriptKey> keys_;
    std::size_t next_ = 0;
    int idlePolls_ = 0;
};

}  // namespace platform::headless
