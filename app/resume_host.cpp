// The resuming host. While the journal lasts it types keys exactly as the
// headless runner types a key script (a key when the game waits, a key
// written {ahead} right after the one before it was read), so the game
// replays as it was played.
#include "app/resume_host.h"


namespace {

// Takes the keys already waiting off the keyboard.
std::deque<platform::KeyEvent> TakeWaitingKeys() {
    std::deque<platform::KeyEvent> waiting;
    waiting.swap(platform::Keys());
    return waiting;
}

}  // namespace

ResumeHost::ResumeHost(platform::Host& live, const platform::headless::ScriptText& journal, bool toLive)
    : live_(live), typedMeanwhile_(TakeWaitingKeys()), keys_(&journal), toLive_(toLive) {
    if (keys_.Empty() && platform::Keys().empty()) EndReplay();   // nothing to replay
}

double ResumeHost::Now() { return phase_ == Phase::Live ? live_.Now() + offset_ : now_; }

void ResumeHost::SleepUntil(double deadline) {
    if (phase_ == Phase::Live) live_.SleepUntil(deadline - offset_);
    else if (deadline > now_) now_ = deadline;
}

void ResumeHost::PollEvents() {
    if (phase_ != Phase::Replay) live_.PollEvents();
    else if (keys_.PolledEmpty() && !keys_.Empty()) keys_.Press();
}

void ResumeHost::WaitForKeyEvent() {
    if (phase_ == Phase::Replay) {
        while (platform::Keys().empty() && !keys_.Empty()) keys_.Press();
        if (!platform::Keys().empty()) return;
        EndReplay();   // the last key of the journal did not reach the game
    }
    if (phase_ == Phase::CatchUp) {
        if (!platform::Keys().empty()) return;
        GoLive();
        // The keyboard asks again: a computer player may type the next key.
        if (toLive_) return;
    }
    live_.WaitForKeyEvent();
}

void ResumeHost::KeyWasRead() {
    if (phase_ != Phase::Replay) {
        live_.KeyWasRead();
        return;
    }
    keys_.KeyWasRead();
    if (keys_.Empty() && platform::Keys().empty()) {
        EndReplay();
        // Keys typed during the replay wait as if typed ahead; else the real
        // host learns that a key was read, as it would have in play.
        if (platform::Keys().empty()) live_.KeyWasRead();
    }
}

void ResumeHost::EndReplay() {
    phase_ = Phase::CatchUp;
    for (platform::KeyEvent key : typedMeanwhile_) platform::Keys().push_back(key);
    typedMeanwhile_.clear();
}

void ResumeHost::GoLive() {
    offset_ = now_ - live_.Now();
    phase_ = Phase::Live;
    live_.ScreenChanged();
}

void ResumeHost::SpeakerOn(int hz, double at) {
    if (phase_ == Phase::Live) live_.SpeakerOn(hz, at - offset_);
}

void ResumeHost::SpeakerOff(double at) {
    if (phase_ == Phase::Live) live_.SpeakerOff(at - offset_);
}

void ResumeHost::ScreenChanged() { live_.ScreenChanged(); }

void ResumeHost::RealTimeOfDay(int& h, int& m, int& s, int& hund) { live_.RealTimeOfDay(h, m, s, hund); }

void ResumeHost::Finish(int status) { live_.Finish(status); }
