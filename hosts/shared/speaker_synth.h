// The PC speaker's sound, free of any audio library so that it can be
// checked sample by sample.
//
// The speaker is a square wave. Played naively at a sample rate, its edges
// fall between samples and the harmonics above half the rate fold back as
// audible aliases. Here every edge is a band-limited step (an integrated
// Kaiser-windowed sinc) placed at its exact fractional sample position, so
// nothing aliases and a change of frequency takes effect at its own moment.
// The phase carries across frequency changes, so a change never clicks. A
// gentle low-pass then stands for the paper cone, which never reproduced
// the sharp edges of the signal that drove it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <numbers>
#include <vector>

namespace platform::sdl {

// A change of the speaker at a position on the sample clock.
struct SpeakerChange {
    double position;  // samples since the synthesizer started, fractions allowed
    int hz;           // 0: silent
};

namespace synth_detail {

inline constexpr int StepHalfWidth = 16;                // samples each side of an edge
inline constexpr int StepTaps = 2 * StepHalfWidth + 1;  // increments one edge writes
inline constexpr int StepPhases = 64;                   // sub-sample positions of an edge
// Cut-off of the step, as a fraction of the sample rate. With this window
// everything from 0.51 of the rate up is 90 dB down, so what folds back is
// inaudible; the pass band reaches far beyond the cone's low-pass.
inline constexpr double StepCutoff = 0.42;
inline constexpr double KaiserBeta = 9.0;

// rows[j][i]: the increment at sample floor(p) + 1 + i of a unit edge at
// p = floor(p) + j / StepPhases. Each row sums to exactly one, so the running
// sum of the increments settles on the new level. Output lags the edges by
// StepHalfWidth samples.
struct StepTable {
    std::array<std::array<double, StepTaps>, StepPhases + 1> rows{};
};

inline double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 100; ++k) {
        double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

inline const StepTable& BandLimitedStep() {
    static const StepTable table = [] {
        constexpr int H = StepHalfWidth, P = StepPhases, Sub = 16;
        const double norm = BesselI0(KaiserBeta);
        auto kernel = [&](double t) {
            double u = t / H;
            if (std::abs(u) >= 1) return 0.0;
            double x = 2 * StepCutoff * t;
            double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            return 2 * StepCutoff * sinc * BesselI0(KaiserBeta * std::sqrt(1 - u * u)) / norm;
        };
        // The step at x = -H + k / P, integrated with the trapezoid rule.
        const int points = StepTaps * P;
        std::vector<double> step(points + 1, 0.0);
        const double dx = 1.0 / (P * Sub);
        double sum = 0;
        for (int k = 1; k <= points; ++k) {
            for (int s = 0; s < Sub; ++s) {
                double t = -H + (k - 1) / double(P) + s * dx;
                sum += (kernel(t) + kernel(t + dx)) * dx / 2;
            }
            step[k] = sum;
        }
        const double total = step[2 * H * P];
        for (int k = 0; k <= points; ++k) step[k] = k >= 2 * H * P ? 1.0 : step[k] / total;
        auto at = [&](int k) { return k <= 0 ? 0.0 : step[k]; };
        StepTable result;
        for (int j = 0; j <= P; ++j)
            for (int i = 0; i < StepTaps; ++i)
                result.rows[j][i] = at((i + 1) * P - j) - at(i * P - j);
        return result;
    }();
    return table;
}

}  // namespace synth_detail

class SpeakerSynth {
public:
    static constexpr double Amplitude = 0.2;       // square waves are loud
    static constexpr double ConeCutoffHz = 5000;   // the gentle low-pass
    // The timer cannot divide its clock below about 19 Hz; above what anyone
    // hears the cone only averages the wave, which is silence.
    static constexpr int LowestHz = 19, HighestHz = 20000;

    explicit SpeakerSynth(double sampleRate)
        : rate_(sampleRate),
          coneCoefficient_(1 - std::exp(-2 * std::numbers::pi * ConeCutoffHz / sampleRate)) {
        synth_detail::BandLimitedStep();  // built here, not in the audio callback
    }

    double SampleRate() const { return rate_; }
    std::int64_t RenderedFrames() const { return rendered_; }
    bool Sounding() const { return on_; }
    bool HasPendingChanges() const { return !changes_.empty(); }

    // Changes come in order; one whose position has passed already takes
    // effect at once.
    void Schedule(SpeakerChange change) { changes_.push_back(change); }

    // The next frames of the sample clock.
    void Render(float* out, int frames) {
        while (frames > 0) {
            int chunk = std::min(frames, MaxChunk);
            RenderChunk(out, chunk);
            out += chunk;
            frames -= chunk;
        }
    }

private:
    static constexpr int MaxChunk = 256;
    static constexpr int RingSize = 512;  // a chunk and the tail of its last edge
    static_assert(RingSize >= MaxChunk + synth_detail::StepTaps + 1);

    void RenderChunk(float* out, int frames) {
        const std::int64_t end = rendered_ + frames;
        while (!changes_.empty() && changes_.front().position < double(end)) {
            Advance(std::max(changes_.front().position, time_));
            Apply(changes_.front().hz);
            changes_.pop_front();
        }
        Advance(double(end));
        for (std::int64_t m = rendered_; m < end; ++m) {
            double& slot = ring_[m & (RingSize - 1)];
            level_ += slot;
            slot = 0;
            cone_ += coneCoefficient_ * (level_ - cone_);
            *out++ = static_cast<float>(cone_);
        }
        rendered_ = end;
        // Silent and every edge written out: start again from an exact zero,
        // so rounding never builds up over hours of play.
        if (!on_ && rendered_ > lastEdgeEnd_) {
            level_ = 0;
            if (std::abs(cone_) < 1e-9) cone_ = 0;
        }
    }

    // Runs the oscillator up to time t, writing the edges it passes.
    void Advance(double t) {
        while (on_) {
            double target = high_ ? 0.5 : 1.0;
            double edge = time_ + std::max(0.0, (target - phase_) / increment_);
            if (edge >= t) {
                phase_ += increment_ * (t - time_);
                break;
            }
            time_ = edge;
            high_ = !high_;
            phase_ = high_ ? 0.0 : 0.5;
            AddEdge(time_, high_ ? 2 * Amplitude : -2 * Amplitude);
        }
        time_ = t;
    }

    void Apply(int hz) {
        if (hz < LowestHz || hz > HighestHz) hz = 0;
        if (hz == 0) {
            if (on_) AddEdge(time_, high_ ? -Amplitude : Amplitude);
            on_ = false;
            return;
        }
        increment_ = hz / rate_;  // the phase goes on: no click
        if (!on_) {
            on_ = true;
            high_ = true;
            phase_ = 0;
            AddEdge(time_, Amplitude);
        }
    }

    void AddEdge(double p, double delta) {
        using namespace synth_detail;
        const auto& table = BandLimitedStep();
        double whole = std::floor(p);
        double phase = (p - whole) * StepPhases;
        int row = std::min(static_cast<int>(phase), StepPhases - 1);
        double frac = phase - row;
        std::int64_t first = static_cast<std::int64_t>(whole) + 1;
        for (int i = 0; i < StepTaps; ++i) {
            double v = table.rows[row][i] + (table.rows[row + 1][i] - table.rows[row][i]) * frac;
            ring_[(first + i) & (RingSize - 1)] += delta * v;
        }
        lastEdgeEnd_ = first + StepTaps;
    }

    double rate_;
    double coneCoefficient_;
    std::deque<SpeakerChange> changes_;
    std::array<double, RingSize> ring_{};
    std::int64_t rendered_ = 0;
    std::int64_t lastEdgeEnd_ = 0;
    double time_ = 0;       // the oscillator's time, in samples
    bool on_ = false;
    bool high_ = false;
    double phase_ = 0;      // within the period: high below 0.5, low above
    double increment_ = 0;  // of the phase per sample
    double level_ = 0;      // running sum of the edge increments
    double cone_ = 0;
};

// Where the game clock meets the sample clock. Each audio callback tells at
// which real time it renders which frame; callbacks jitter, and the card
// may change how far ahead it asks, so the relation follows them slowly
// (which also absorbs the drift between the card's clock and ours). Every
// change is placed a fixed latency after its stamp, so changes keep their
// spacing whatever the jitter. After a start or a stall the card first
// takes a burst of blocks to fill its buffer; changes wait until the burst
// is over, so the relation they are placed by is the lasting one.
class SampleClock {
public:
    SampleClock(double sampleRate, double latencyMs) : rate_(sampleRate), latency_(latencyMs) {}

    double LatencyMs() const { return latency_; }

    void Observe(double nowMs, std::int64_t frame, int frames) {
        double offset = nowMs - frame * 1000.0 / rate_;
        if (observed_ == 0 || std::abs(offset - base_) > ResyncMs) {
            observed_ = 0;
            settled_ = false;
        }
        if (settled_) {
            base_ += (offset - base_) * FollowWeight;
        } else {
            // Until the burst is over only the latest callback counts; a
            // callback well after the one before shows the buffer is full.
            base_ = offset;
            double blockMs = frames * 1000.0 / rate_;
            if (observed_ > 0 && (nowMs - previousMs_ >= blockMs / 2 || observed_ >= MaxBurst))
                settled_ = true;
        }
        ++observed_;
        previousMs_ = nowMs;
    }

    // A change would land before the frame being rendered: the card asks
    // further ahead than the relation says. Move the relation so it lands
    // on that frame, and the changes after it keep their spacing.
    double Place(double atMs, std::int64_t firstFrame) {
        double position = Position(atMs);
        if (position < double(firstFrame)) {
            base_ -= (double(firstFrame) - position) * 1000.0 / rate_;
            position = double(firstFrame);
        }
        return position;
    }

    // The sample clock stood still (the device was held): start afresh.
    void Restart() { observed_ = 0; }

    bool Settled() const { return settled_; }

    // The sample position of a change stamped at game time at.
    double Position(double atMs) const { return (atMs + latency_ - base_) * rate_ / 1000.0; }

private:
    static constexpr double ResyncMs = 150;
    static constexpr double FollowWeight = 0.005;
    static constexpr int MaxBurst = 32;
    double rate_;
    double latency_;
    double base_ = 0;  // real time, in ms, at which frame 0 was rendered
    double previousMs_ = 0;
    int observed_ = 0;
    bool settled_ = false;
};

// A burst of changes that come with the same stamp (a sweep over hundreds
// of frequencies with no wait) would all land on one sample and only the
// last would sound. Each change is kept at least Spacing after the one
// before, so a sweep of 700 changes becomes a chirp of a few milliseconds;
// the debt is bounded so a runaway burst cannot delay the sound for long.
class ChangeSpacing {
public:
    static constexpr double SpacingMs = 0.008;
    static constexpr double MaxDebtMs = 20;

    double Next(double atMs) {
        double next = std::max(atMs, last_ + SpacingMs);
        if (next - atMs > MaxDebtMs) next = std::max(atMs, last_);
        last_ = next;
        return next;
    }

private:
    double last_ = -std::numeric_limits<double>::infinity();
};

// A speaker change stamped with game time, waiting to be placed.
struct Stamped {
    double at;
    int hz;
};

// Hands the synthesis the waiting changes that fall into the next `frames`
// samples, placed by the clock; the rest wait for their turn. Nothing is
// placed until the clock has settled.
inline void HandOverChanges(std::vector<Stamped>& waiting, SampleClock& clock, SpeakerSynth& synth, int frames) {
    const std::int64_t first = synth.RenderedFrames();
    const double end = double(first + frames);
    std::size_t handed = 0;
    for (; clock.Settled() && handed < waiting.size(); ++handed) {
        double position = clock.Place(waiting[handed].at, first);
        if (position >= end) break;
        synth.Schedule({position, waiting[handed].hz});
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(handed));
}

}  // namespace platform::sdl
