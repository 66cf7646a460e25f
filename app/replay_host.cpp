// The watchable replay.
#include "app/replay_host.h"

#include <algorithm>

#include "platform/keyboard.h"

namespace {
// The pause before each key, long enough to see what it answers.
constexpr double StepPauseMs = 700;
// The window is served this often during a pause.
constexpr double ServeEveryMs = 15;
}  // namespace

ReplayHost::ReplayHost(platform::Host& window, const platform::headless::ScriptText& keys)
    : window_(window), keys_(&keys) {}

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

void ReplayHost::Pause() {
    double until = window_.Now() + StepPauseMs;
    stepNow_ = false;
    while (!stepNow_ && window_.Now() < until) SleepUntil(std::min(until, window_.Now() + ServeEveryMs));
}

void ReplayHost::PollEvents() {
    Serve([&] { window_.PollEvents(); });
    if (keys_.PolledEmpty() && !keys_.Empty()) keys_.Press();
}

void ReplayHost::WaitForKeyEvent() {
    if (keys_.Empty()) {
        // The journal is over: its last screen stays until a key.
        Serve([&] { window_.WaitForKeyEvent(); });
        throw platform::ProgramEnd{0};
    }
    Pause();
    keys_.Press();
}

void ReplayHost::KeyWasRead() { keys_.KeyWasRead(); }
