// The window backend's speaker sound, sample by sample: tone lengths, gaps,
// smooth frequency changes, no aliasing, sweeps as chirps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "hosts/shared/speaker_synth.h"

namespace {

using platform::sdl::ChangeSpacing;
using platform::sdl::SampleClock;
using platform::sdl::SpeakerSynth;

constexpr double Rate = 48000;

double Samples(double ms) { return ms * Rate / 1000; }

// Renders a timeline of (ms, hz) changes in odd-sized blocks, as a sound card asks.
std::vector<float> Render(const std::vector<std::pair<double, int>>& changes, double totalMs) {
    SpeakerSynth synth(Rate);
    for (auto [ms, hz] : changes) synth.Schedule({Samples(ms), hz});
    std::vector<float> out(static_cast<std::size_t>(Samples(totalMs)));
    std::size_t done = 0;
    for (int block = 97; done < out.size(); block = block * 7 % 1000 + 50) {
        int n = static_cast<int>(std::min<std::size_t>(block, out.size() - done));
        synth.Render(out.data() + done, n);
        done += n;
    }
    return out;
}

// First and last sample (in ms) where the sound is clearly there.
std::pair<double, double> AudibleSpan(const std::vector<float>& out) {
    const float threshold = 0.02f;
    std::size_t first = out.size(), last = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::abs(out[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first * 1000 / Rate, last * 1000 / Rate};
}

double Rms(const std::vector<float>& out, double fromMs, double toMs) {
    double sum = 0;
    int n = 0;
    // The samples rendered up to toMs, and no further than the last one.
    const std::size_t end = std::min(static_cast<std::size_t>(Samples(toMs)), out.size());
    for (auto i = static_cast<std::size_t>(Samples(fromMs)); i < end; ++i, ++n)
        sum += out[i] * out[i];
    return std::sqrt(sum / n);
}

// The moments (ms) the wave passes zero upwards (or downwards), with
// hysteresis so the ripple of a band-limited edge is not taken for an edge.
std::vector<double> Crossings(const std::vector<float>& out, bool upwards, double untilMs) {
    std::vector<double> times;
    bool passed = true;
    for (std::size_t i = 0; i < Samples(untilMs); ++i) {
        float v = upwards ? out[i] : -out[i];
        if (passed && v < -0.05f) passed = false;
        if (!passed && v > 0.05f) {
            passed = true;
            times.push_back(i * 1000 / Rate);
        }
    }
    return times;
}

const double EdgeLagMs = platform::sdl::synth_detail::StepHalfWidth * 1000 / Rate;

TEST(SdlSpeakerSynth, TonesLastTheirTimeAndGapsStaySilent) {
    struct Case {
        int hz;
        double onMs, offMs;
    };
    // 20 ms steps, a message-box tone, a long low buzz; starts between samples.
    for (Case c : {Case{300, 10.3, 30.3}, Case{250, 5.01, 255.01}, Case{50, 1, 101}, Case{1000, 7.77, 12.77}}) {
        auto out = Render({{c.onMs, c.hz}, {c.offMs, 0}}, c.offMs + 50);
        auto [first, last] = AudibleSpan(out);
        // The edges lag by the band-limited step's half width, both alike.
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(first - EdgeLagMs, c.onMs, 0.1);
        EXPECT_NEAR(last - first, c.offMs - c.onMs, 1.0);
    }
    // Two beeps of one pitch stay two beeps.
    auto out = Render({{0, 300}, {20, 0}, {30, 300}, {50, 0}}, 80);
    EXPECT_GT(Rms(out, 2, 18), 0.1);
    EXPECT_LT(Rms(out, 22, 29), 0.002);
    EXPECT_GT(Rms(out, 32, 48), 0.1);
    EXPECT_LT(Rms(out, 55, 80), 0.002);
}

// A square wave changes by whole edges only; a phase jump or a lost edge
// shows as a sample step beyond what one band-limited edge can make, or as
// a level that does not come back to silence.
TEST(SdlSpeakerSynth, ChangesNeverClick) {
    auto steadyOut = Render({{0, 300}}, 50);
    float steadyStep = 0;
    for (std::size_t i = 1; i < steadyOut.size(); ++i)
        steadyStep = std::max(steadyStep, std::abs(steadyOut[i] - steadyOut[i - 1]));

    std::vector<std::pair<double, int>> timeline;
    // Frequency changes at every odd moment, stops and restarts at the same
    // moment, and a sweep of 700 changes within a millisecond.
    double t = 1;
    for (int hz : {300, 450, 500, 250, 1000, 50, 300}) timeline.push_back({t += 3.37, hz});
    timeline.push_back({t += 5, 0});
    timeline.push_back({t, 300});
    for (int i = 0; i < 700; ++i) timeline.push_back({t + 2 + i * 0.001, 200 + i});
    timeline.push_back({t += 20, 0});
    auto out = Render(timeline, t + 30);
    float worst = 0;
    for (std::size_t i = 1; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - out[i - 1]));
    EXPECT_LE(worst, steadyStep * 1.25f);  // two edges at once would double it
    EXPECT_LT(Rms(out, t + 10, t + 30), 1e-6);  // back to silence, no offset left

    // The phase goes on: 400 Hz started at 10 ms is 0.3 into its period at
    // 10.75 ms; at 600 Hz from there the wave falls 0.2 periods later.
    auto change = Render({{10, 400}, {10.75, 600}, {20, 0}}, 30);
    auto falls = Crossings(change, false, 30);
    ASSERT_GE(falls.size(), 2u);
    EXPECT_NEAR(falls[0] - EdgeLagMs, 10.75 + 0.2 / 0.6, 0.05);
    EXPECT_NEAR(falls[1] - falls[0], 1 / 0.6, 0.05);
}

// Radix-2 FFT, enough for a spectrum check.
void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (std::size_t k = 0; k < len / 2; ++k, u *= w) {
                auto x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
}

TEST(SdlSpeakerSynth, HarmonicsAboveHalfTheRateDoNotFoldBack) {
    // Tones whose folded harmonics would fall between their real ones.
    for (int hz : {1100, 2730, 5170}) {
        SCOPED_TRACE(hz);
        auto out = Render({{0, hz}}, 400);
        const std::size_t n = 16384;
        std::vector<std::complex<double>> spectrum(n);
        for (std::size_t i = 0; i < n; ++i) {
            double x = 2 * std::numbers::pi * i / (n - 1);  // Blackman-Harris window
            double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            spectrum[i] = out[i + 2000] * w;
        }
        Fft(spectrum);
        double fundamental = 0, strayest = 0;
        const double binHz = Rate / n;
        for (std::size_t k = 1; k < n / 2; ++k) {
            double f = k * binHz, power = std::norm(spectrum[k]);
            // The nearest odd harmonic; the window spreads each over a few bins.
            double harmonic = (2 * std::floor(f / hz / 2) + 1) * hz;
            if (std::abs(f - harmonic) > hz) harmonic += 2 * hz;
            bool nearHarmonic = std::abs(f - harmonic) < 6 * binHz;
            if (std::abs(f - hz) < 6 * binHz) fundamental = std::max(fundamental, power);
            if (!nearHarmonic && f < 20000) strayest = std::max(strayest, power);
        }
        EXPECT_LT(10 * std::log10(strayest / fundamental), -80);
    }
}

TEST(SdlSpeakerSynth, SweepWithoutWaitsBecomesAShortChirp) {
    // A slide's rising sweep: 601 changes with one stamp, then 10 ms later
    // the falling one; each change is kept apart from the one before.
    ChangeSpacing spacing;
    std::vector<double> stamps;
    for (int hz = 600; hz <= 1200; ++hz) stamps.push_back(spacing.Next(1000.0));
    double falling = spacing.Next(1010.0);
    EXPECT_GT(stamps.back() - stamps.front(), 3.0);
    EXPECT_LT(stamps.back() - stamps.front(), 7.0);
    EXPECT_DOUBLE_EQ(falling, 1010.0);  // the debt does not delay what follows
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_GT(stamps[i], stamps[i - 1]);

    // Rendered, the chirp rises: each period shorter than the one before,
    // from about 600 Hz to 1200 Hz.
    std::vector<std::pair<double, int>> timeline;
    for (std::size_t i = 0; i < stamps.size(); ++i) timeline.push_back({stamps[i] - 1000 + 1, 600 + int(i)});
    timeline.push_back({11, 0});
    auto out = Render(timeline, 15);
    auto rising = Crossings(out, true, 10.5);
    ASSERT_GE(rising.size(), 6u);
    std::vector<double> periods;
    for (std::size_t i = 1; i < rising.size(); ++i) periods.push_back(rising[i] - rising[i - 1]);
    for (std::size_t i = 1; i < periods.size(); ++i) EXPECT_LE(periods[i], periods[i - 1] + 0.03) << i;
    EXPECT_GT(periods.front(), 1000.0 / 1000);   // below 1000 Hz at first
    EXPECT_NEAR(periods.back(), 1000.0 / 1200, 0.02);
}

TEST(SdlSpeakerClock, PlacesChangesSteadilyThroughBurstsJitterAndStalls) {
    SampleClock clock(Rate, 40);
    const int block = 512;
    const double periodMs = block * 1000 / Rate;
    std::int64_t frame = 0;
    double now = 1000;
    // The card fills its buffer first: three blocks at once. Changes wait.
    for (int i = 0; i < 3; ++i, frame += block) {
        clock.Observe(now + i * 0.05, frame, block);
        EXPECT_FALSE(clock.Settled());
    }
    // Then a block per period, late by up to 4 ms in no pattern. A 200 ms
    // tone whose ends are placed by callbacks 200 ms apart lasts 200 ms.
    std::vector<double> onsets;
    for (int i = 0; i < 400; ++i, frame += block) {
        now += periodMs;
        clock.Observe(now + (i * 7919 % 13) * 0.3, frame, block);
        EXPECT_TRUE(clock.Settled());
        onsets.push_back(clock.Position(now));
        if (i >= 19) {
            EXPECT_NEAR(clock.Position(now) - onsets[i - 19], Samples(19 * periodMs), Samples(0.3)) << i;
        }
    }
    // A change stamped now lands ahead of the block being rendered (never
    // in the past) and not much beyond the latency.
    double ahead = clock.Position(now) - frame;
    EXPECT_GT(ahead, block);
    EXPECT_LT(ahead, Samples(40) + 3 * block);
    // A change that would land in the past lands on the frame being
    // rendered, and the next keeps its distance from it.
    EXPECT_DOUBLE_EQ(clock.Place(now - 100, frame), double(frame));
    EXPECT_NEAR(clock.Place(now - 80, frame), double(frame) + Samples(20), 1e-6);
    // After the device stood still for half a second the relation starts
    // afresh, from the stalled frame.
    now += 500;
    clock.Observe(now, frame, block);
    EXPECT_FALSE(clock.Settled());
    EXPECT_NEAR(clock.Position(now) - frame, Samples(40), 1);
}

}  // namespace
