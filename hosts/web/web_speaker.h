// The PC speaker through Web Audio. The game stamps every change with the
// game clock; the audio callback (on the page's own thread, between the
// game's waits) renders each at its own sample with the window's synthesis.
#pragma once

#include <functional>
#include <memory>

namespace platform::web {

class WebSpeaker {
public:
    // now: the game clock in milliseconds.
    explicit WebSpeaker(std::function<double()> now);
    ~WebSpeaker();
    WebSpeaker(const WebSpeaker&) = delete;
    WebSpeaker& operator=(const WebSpeaker&) = delete;

    // Browsers let a page make sound only after a key or a click: every key
    // calls this, and the first opens the sound. A browser without Web Audio
    // is told on the page and the game plays silent.
    void Start();
    void Change(int hz, double at);  // hz 0: silent
    // The moment every change made so far has been played out.
    double PlayedOutAt() const;
    void Close();
    // The next block of samples, for the page's audio processor.
    float* RenderBlock(int frames);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::web
