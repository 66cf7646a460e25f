// The resuming host. While the journal lasts it types keys exactly as the
// headless runner types a key script (a key when the game waits, a key
// written {ahead} right after the one before it was read), so the game
// replays as it was played.
#include "app/resume_host.h"

#include "platform/headless/headless_host.h"

ResumeHost::ResumeHost(platform::Host& live, std::vector<platform::headless::ScriptKey> journalKeys)
    : live_(live), keys_(std::move(journalKeys)) {
    auto& waiting = platform::Keys();
    typedMeanwhile_.assign(waiting.begin(), waiting.end());
    waiting.clear();
    if (keys_.empty()) {
        phase_ = Phase::CatchUp;
        platform::Keys().assign(typedMeanwhile_.begin(), typedMeanwhile_.end());
        return;
    }
    // A key typed ahead before anything was read is simply waiting at the start.
    if (keys_[0].ahead && !keys_[0].isBreak) waiting.push_back(keys_[nextKey_++].key);
}

double ResumeHost::Now() { return phase_ == Phase::Live ? live_.Now() + offset_ : now_; }

void ResumeHost::SleepUntil(double deadline) {
    if (phase_ == Phase::Live) live_.SleepUntil(deadline - offset_);
    else if (deadline > now_) now_ = deadline;
}

void ResumeHost::PressNextKey() {
    idlePolls_ = 0;
    const platform::headless::ScriptKey& next = keys_[nextKey_++];
    if (next.isBreak) platform::Break();
    platform::Keys().push_back(next.key);
}

void ResumeHost::PollEvents() {
    if (phase_ != Phase::Replay) {
        live_.PollEvents();
        return;
    }
    if (!platform::Keys().empty()) {
        idlePolls_ = 0;
        return;
    }
    if (++idlePolls_ >= platform::headless::PollsThatMeanWaiting && nextKey_ < keys_.size()) PressNextKey();
}

void ResumeHost::WaitForKeyEvent() {
    if (phase_ == Phase::Replay) {
        while (platform::Keys().empty() && nextKey_ < keys_.size()) PressNextKey();
        if (!platform::Keys().empty()) return;
        EndReplay();   // the last key of the journal did not reach the game
    }
    if (phase_ == Phase::CatchUp) {
        if (!platform::Keys().empty()) return;
        GoLive();
    }
    live_.WaitForKeyEvent();
}

void ResumeHost::KeyWasRead() {
    if (phase_ != Phase::Replay) {
        live_.KeyWasRead();
        return;
    }
    idlePolls_ = 0;
    if (nextKey_ < keys_.size()) {
        if (keys_[nextKey_].ahead) PressNextKey();
    } else if (platform::Keys().empty()) {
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
