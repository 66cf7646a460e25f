// The PC speaker through the sound card. The game thread stamps every change
// with the game clock; the audio thread renders each at its own sample.
#pragma once

#include <functional>
#include <memory>

namespace platform::sdl {

class SdlSpeaker {
public:
    // now: the game clock in milliseconds, read by the audio thread too.
    explicit SdlSpeaker(std::function<double()> now);
    ~SdlSpeaker();
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // Opens the sound card; false (after one line on stderr) when there is none.
    bool Open();
    void Change(int hz, double at);  // hz 0: silent
    // Waits until every change made so far has been played out, at most
    // limitMs, then closes the sound card.
    void Close(double limitMs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::sdl
