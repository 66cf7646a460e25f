// Watching a journal in the window: its keys are typed one by one after a
// short pause, the game's waits and sound as in play. Any key steps on at
// once; Esc ends the show. The viewer's keys never reach the game.
#pragma once

#include <deque>
#include <vector>

#include "hosts/headless/key_feed.h"
#include "platform/host.h"

class ReplayHost final : public platform::Host {
public:
    // The keys are read from the journal's text (which must outlive the host).
    ReplayHost(platform::Host& window, const platform::headless::ScriptText& keys);
    ReplayHost(platform::Host&, platform::headless::ScriptText&&) = delete;

    double Now() override { return window_.Now(); }
    void SleepUntil(double deadline) override;
    void PollEvents() override;
    void WaitForKeyEvent() override;
    void KeyWasRead() override;
    bool HearsSpeaker() override { return window_.HearsSpeaker(); }
    void SpeakerOn(int hz, double at) override { window_.SpeakerOn(hz, at); }
    void SpeakerOff(double at) override { window_.SpeakerOff(at); }
    void ScreenChanged() override { window_.ScreenChanged(); }
    void RealTimeOfDay(int& h, int& m, int& s, int& hund) override { window_.RealTimeOfDay(h, m, s, hund); }
    void Finish(int status) override { window_.Finish(status); }
    bool KeysAreRecorded() override { return true; }

private:
    // Calls into the window with the game's key queue set aside, so that the
    // viewer's keys land in viewerKeys_ instead.
    template <typename Call>
    void Serve(Call call);
    void HandleViewerKeys();
    void Pause();

    platform::Host& window_;
    platform::headless::KeyFeed keys_;
    std::deque<platform::KeyEvent> viewerKeys_;
    bool stepNow_ = false;
};
