#include "hosts/window/sdl_speaker.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/window/quiet_stderr.h"
#include "hosts/shared/speaker_synth.h"

namespace platform::sdl {
namespace {

constexpr int WantedRate = 48000;
constexpr int WantedFrames = 512;
// A change reaches the audio thread up to a callback period after its stamp
// and the callbacks jitter by about another; the latency covers both, so a
// change is never rendered later than its place.
constexpr double LatencyBaseMs = 20;
constexpr double LatencyPeriods = 2.5;
// Silence for this long after the last change has played holds the thread.
constexpr double RestAfterMs = 500;

}  // namespace

struct SdlSpeaker::State {
    std::function<double()> now;
    SDL_AudioDeviceID device = 0;

    std::mutex mutex;
    std::vector<Stamped> incoming;  // from the game thread, under the mutex

    // The game thread's own.
    ChangeSpacing spacing;
    double lastStamp = 0;
    int lastHz = 0;
    bool held = false;  // the game thread holds the device's lock
    int hzBeforeOpen = 0;  // the tone asked for while the card was not open
    std::atomic<bool> clockStalled{false};  // set when the hold ends

    // The audio thread's own once the device runs.
    std::vector<Stamped> waiting;
    std::vector<Stamped> taken;
    std::optional<SpeakerSynth> synth;
    std::optional<SampleClock> clock;

    static void Callback(void* user, Uint8* stream, int length) {
        static_cast<State*>(user)->Fill(reinterpret_cast<float*>(stream),
                                        length / static_cast<int>(sizeof(float)));
    }

    void Fill(float* out, int frames) {
        if (clockStalled.exchange(false)) clock->Restart();
        clock->Observe(now(), synth->RenderedFrames(), frames);
        {
            std::lock_guard lock(mutex);
            taken.swap(incoming);
        }
        waiting.insert(waiting.end(), taken.begin(), taken.end());
        taken.clear();
        HandOverChanges(waiting, *clock, *synth, frames);
        synth->Render(out, frames);
    }
};

SdlSpeaker::SdlSpeaker(std::function<double()> now) : state_(std::make_unique<State>()) {
    state_->now = std::move(now);
}

SdlSpeaker::~SdlSpeaker() { Close(0); }

bool SdlSpeaker::Open() {
    SDL_AudioSpec want{};
    want.freq = WantedRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = WantedFrames;
    want.callback = &State::Callback;
    want.userdata = state_.get();
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = 0;
    std::string error;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            // Any rate and block size will do; format and channels SDL converts.
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
            if (device == 0) {
                error = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        } else {
            error = SDL_GetError();
        }
    }
    if (device == 0) {
        std::fprintf(stderr, "zabro: no audio device (%s); playing without sound\n", error.c_str());
        return false;
    }
    double periodMs = 1000.0 * have.samples / have.freq;
    state_->synth.emplace(have.freq);
    state_->clock.emplace(have.freq, LatencyBaseMs + LatencyPeriods * periodMs);
    state_->device = device;
    state_->lastStamp = state_->now();  // the first rest a full rest after opening
    SDL_PauseAudioDevice(device, 0);
    if (state_->hzBeforeOpen != 0) Change(state_->hzBeforeOpen, state_->now());
    return true;
}

void SdlSpeaker::Change(int hz, double at) {
    State& s = *state_;
    if (hz < SpeakerSynth::LowestHz || hz > SpeakerSynth::HighestHz) hz = 0;
    if (s.device == 0) {
        s.hzBeforeOpen = hz;
        return;
    }
    if (hz == 0 && s.lastHz == 0) return;  // silent already; let a resting card rest
    double stamp = s.spacing.Next(at);
    s.lastStamp = stamp;
    s.lastHz = hz;
    Wake();
    std::lock_guard lock(s.mutex);
    s.incoming.push_back({stamp, hz});
}

void SdlSpeaker::Wake() {
    State& s = *state_;
    if (!s.held) return;
    s.clockStalled = true;
    SDL_UnlockAudioDevice(s.device);
    s.held = false;
    // Rest again only after a full rest from now.
    s.lastStamp = std::max(s.lastStamp, s.now() - s.clock->LatencyMs());
}

double SdlSpeaker::RestTime() const {
    const State& s = *state_;
    if (s.device == 0 || s.held || s.lastHz != 0) return std::numeric_limits<double>::infinity();
    return s.lastStamp + s.clock->LatencyMs() + RestAfterMs;
}

void SdlSpeaker::Rest(double now) {
    State& s = *state_;
    if (now < RestTime()) return;
    // The thread stops before its next callback; the sample clock starts
    // afresh when it runs again.
    SDL_LockAudioDevice(s.device);
    s.held = true;
}

void SdlSpeaker::Close(double limitMs) {
    State& s = *state_;
    if (s.device == 0) return;
    if (s.held) {
        SDL_UnlockAudioDevice(s.device);  // closing waits for the thread
        s.held = false;
    }
    // Let the last tone end where it was meant to, not where we stop.
    double until = std::min(s.lastStamp + s.clock->LatencyMs() + 20, s.now() + limitMs);
    while (s.now() < until) SDL_Delay(5);
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::sdl
