#include "hosts/web/web_speaker.h"

#include <emscripten.h>

#include <optional>
#include <vector>

#include "hosts/shared/speaker_synth.h"

namespace platform::web {
namespace {

using platform::sdl::ChangeSpacing;
using platform::sdl::HandOverChanges;
using platform::sdl::SampleClock;
using platform::sdl::SpeakerSynth;
using platform::sdl::Stamped;

// The audio callback runs on the page's thread, so it waits while the game
// draws: a long block rides out a busy stretch without a gap (a gap would
// click). The latency covers a block and the lateness of its callback.
constexpr int BlockFrames = 2048;
constexpr double LatencyBaseMs = 20;
constexpr double LatencyPeriods = 2.5;

// The speaker whose callback is running; the page has one.
WebSpeaker* active = nullptr;

// The AudioContext with a processor that asks the game for each block. The
// page counts the frames that were not silent, so anyone can tell that sound
// was made. Returns the sample rate, or 0 without Web Audio.
EM_JS(double, OpenAudio, (int blockFrames), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
        const context = new Context({latencyHint: 'interactive'});
        const node = context.createScriptProcessor(blockFrames, 0, 1);
        const audio = {context: context, node: node, soundingFrames: 0, blocks: 0};
        node.onaudioprocess = (event) => {
            const out = event.outputBuffer.getChannelData(0);
            const at = _zabro_fill_audio(out.length) >> 2;
            const block = HEAPF32.subarray(at, at + out.length);
            out.set(block);
            audio.blocks++;
            for (let i = 0; i < block.length; i++)
                if (Math.abs(block[i]) > 1e-3) audio.soundingFrames++;
        };
        node.connect(context.destination);
        if (context.state !== 'running') context.resume();
        Module.zabroAudio = audio;
        return context.sampleRate;
    } catch (e) {
        return 0;
    }
});

// A browser counts only some keys as a player's gesture (not Esc): a context
// that the first key could not start is started by a later one.
EM_JS(void, ResumeAudio, (), {
    const audio = Module.zabroAudio;
    if (audio && audio.context.state === 'suspended') audio.context.resume();
});

EM_JS(void, CloseAudio, (), {
    const audio = Module.zabroAudio;
    if (!audio) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
});

EM_JS(void, TellNoAudio, (), {
    if (Module.setNotice) Module.setNotice('This browser has no Web Audio: the game plays without sound.');
});

}  // namespace

struct WebSpeaker::State {
    std::function<double()> now;
    bool started = false;
    bool open = false;
    ChangeSpacing spacing;
    double lastStamp = 0;
    int lastHz = 0;
    std::vector<Stamped> waiting;
    std::optional<SpeakerSynth> synth;
    std::optional<SampleClock> clock;
    std::vector<float> block;

    float* Fill(int frames) {
        block.resize(static_cast<std::size_t>(frames));
        clock->Observe(now(), synth->RenderedFrames(), frames);
        HandOverChanges(waiting, *clock, *synth, frames);
        synth->Render(block.data(), frames);
        return block.data();
    }
};

WebSpeaker::WebSpeaker(std::function<double()> now) : state_(std::make_unique<State>()) {
    state_->now = std::move(now);
}

WebSpeaker::~WebSpeaker() { Close(); }

void WebSpeaker::Start() {
    State& s = *state_;
    if (s.open) ResumeAudio();
    if (s.started) return;
    s.started = true;
    double rate = OpenAudio(BlockFrames);
    if (rate <= 0) {
        TellNoAudio();
        return;
    }
    s.synth.emplace(rate);
    s.clock.emplace(rate, LatencyBaseMs + LatencyPeriods * 1000.0 * BlockFrames / rate);
    s.open = true;
    active = this;
}

void WebSpeaker::Change(int hz, double at) {
    State& s = *state_;
    if (!s.open) return;
    if (hz < SpeakerSynth::LowestHz || hz > SpeakerSynth::HighestHz) hz = 0;
    if (hz == 0 && s.lastHz == 0) return;
    double stamp = s.spacing.Next(at);
    s.lastStamp = stamp;
    s.lastHz = hz;
    s.waiting.push_back({stamp, hz});
}

double WebSpeaker::PlayedOutAt() const {
    const State& s = *state_;
    if (!s.open) return 0;
    return s.lastStamp + s.clock->LatencyMs() + 20;
}

void WebSpeaker::Close() {
    State& s = *state_;
    if (!s.open) return;
    CloseAudio();
    s.open = false;
    if (active == this) active = nullptr;
}

float* WebSpeaker::RenderBlock(int frames) { return state_->Fill(frames); }

}  // namespace platform::web

// Called by the page's audio processor for each block: the samples' place
// in the program's memory.
extern "C" EMSCRIPTEN_KEEPALIVE float* zabro_fill_audio(int frames) {
    static std::vector<float> silence;
    if (!platform::web::active) {
        silence.assign(static_cast<std::size_t>(frames), 0.0f);
        return silence.data();
    }
    return platform::web::active->RenderBlock(frames);
}
