// Resuming a game: its journal's keys are replayed on a virtual clock, with
// no sound and no waits, exactly as a headless run types them; from the first
// key wait after the last of them the game goes on live through the real
// host, its clock carried on from where the replay left it.
#pragma once

#include <deque>
#include <vector>

#include "hosts/headless/key_feed.h"
#include "platform/host.h"

class ResumeHost final : public platform::Host {
public:
    // Keys already waiting (typed while the journal is replayed) are kept for
    // the live game.
    // A check (toLive false) never hands over: nobody types after the journal.
    // The journal's keys are read from its text (which must outlive the host)
    // as the game reads them.
    ResumeHost(platform::Host& live, const platform::headless::ScriptText& journal, bool toLive = true);
    ResumeHost(platform::Host&, platform::headless::ScriptText&&, bool = true) = delete;

    // True while the keys read come from the journal: they are in it already.
    bool Replaying() const { return phase_ == Phase::Replay; }
    bool Live() const { return phase_ == Phase::Live; }
    bool KeysAreRecorded() override { return !toLive_ || phase_ != Phase::Live; }

    double Now() override;
    void SleepUntil(double deadline) override;
    void PollEvents() override;
    void WaitForKeyEvent() override;
    void KeyWasRead() override;
    void SpeakerOn(int hz, double at) override;
    void SpeakerOff(double at) override;
    void ScreenChanged() override;
    void RealTimeOfDay(int& h, int& m, int& s, int& hund) override;
    void Finish(int status) override;

private:
    // Replay: the journal's keys. CatchUp: all of them read, the game works
    // on to its next key wait. Live: everything goes to the real host.
    enum class Phase { Replay, CatchUp, Live };

    void EndReplay();
    void GoLive();

    platform::Host& live_;
    std::deque<platform::KeyEvent> typedMeanwhile_;
    platform::headless::KeyFeed keys_;
    Phase phase_ = Phase::Replay;
    bool toLive_ = true;
    double now_ = 0;        // the virtual clock until the game goes live
    double offset_ = 0;     // live: game time = the real host's time + offset
};
