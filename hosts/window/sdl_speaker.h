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
    // A tone asked for before, and not yet ended, starts now.
    bool Open();
    void Change(int hz, double at);  // hz 0: silent
    // While silent the sound card's thread still wakes every few ms to play
    // silence; after a rest it is held still (the card plays silence by
    // itself) and the next change lets it go again. The time after which
    // Rest would hold it (infinity when it will not), and the hold itself.
    double RestTime() const;
    void Rest(double now);
    // Lets a held thread go ahead of the change that is likely to follow
    // (a key press is mostly answered by a tone), so the card has its
    // buffer filled again before the tone starts.
    void Wake();
    // Waits until every change made so far has been played out, at most
    // limitMs, then closes the sound card.
    void Close(double limitMs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::sdl
