// The watchable replay.
#include "app/replay_host.h"

#include <algorithm>

#include "platform/headless/headless_host.h"
#include "platform/keyboard.h"

namespace {
// The pause before each key, long enough to see what it answers.
constexpr double StepPauseMs = 700;
// The window is served this often during a pause.
constexpr double ServeEveryMs = 15;
}  // namespace

ReplayHost::ReplayHost(platform::Host& window, std::vector<platform::headless::ScriptKey> keys)
    : window_(window), keys_(std::move(keys)) {
    if (!keys_.empty() && keys_[0].ahead && !keys_[0].isBreak) platform::Keys().push_back(keys_[nextKey_++].key);
}

template <typename Call>
void ReplayHost::Serve(Call call) {
    auto& queue = platform::Keys();
    std::deque<platform::KeyEvent> game;
    game.swap(queue);
    try {
        call();
    } catch (...) {
        viewerKeys_.insert(viewerKeys_.end(), queue.begin(), queue.end());
        queue.swap(game);
        throw;
    }
    viewerKeys_.insert(viewerKeys_.end(), queue.begin(), queue.end());
    queue.swap(game);
    HandleViewerKeys();
}

void ReplayHost::HandleViewerKeys() {
    for (platform::KeyEvent key : viewerKeys_) {
        if (key.ch == KeyEsc) throw platform::ProgramEnd{0};
        stepNow_ = true;
    }
    viewerKeys_.clear();
}

void ReplayHost::SleepUntil(double deadline) {
    Serve([&] { window_.SleepUntil(deadline); });
}

void ReplayHost::PressNextKey() {
    idlePolls_ = 0;
    const platform::headless::ScriptKey& next = keys_[nextKey_++];
    if (next.isBreak) platform::Break();
    platform::Keys().push_back(next.key);
}

void ReplayHost::Pause() {
    double until = window_.Now() + StepPauseMs;
    stepNow_ = false;
    while (!stepNow_ && window_.Now() < until) SleepUntil(std::min(until, window_.Now() + ServeEveryMs));
}

void ReplayHost::PollEvents() {
    Serve([&] { window_.PollEvents(); });
    if (!platform::Keys().empty()) {
        idlePolls_ = 0;
        return;
    }
    if (++idlePolls_ >= platform::headless::PollsThatMeanWaiting && nextKey_ < keys_.size()) PressNextKey();
}

void ReplayHost::WaitForKeyEvent() {
    if (nextKey_ >= keys_.size()) {
        // The journal is over: its last screen stays until a key.
        stepNow_ = false;
        while (!stepNow_) SleepUntil(window_.Now() + ServeEveryMs);
        throw platform::ProgramEnd{0};
    }
    Pause();
    PressNextKey();
}

void ReplayHost::KeyWasRead() {
    idlePolls_ = 0;
    if (nextKey_ < keys_.size() && keys_[nextKey_].ahead) PressNextKey();
}
