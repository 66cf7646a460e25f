// The speaker rendered to a WAV file. Each sample is the average of the ideal
// square wave over the sample's span (a box filter), which keeps the edges
// from aliasing into a buzz; the phase runs on across frequency changes, so
// a melody has no clicks between its notes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/headless/headless_host.h"

namespace platform::headless {
namespace {

constexpr double Amplitude = 0.3 * 32767;

// The integral of a square wave of period 1 (+1 for the first half, -1 for
// the second) from 0 to phase.
double SquareIntegral(double phase) {
    double f = phase - std::floor(phase);
    return f < 0.5 ? f : 1.0 - f;
}

void PutLE(std::FILE* file, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) std::fputc(static_cast<int>((value >> (8 * k)) & 0xFF), file);
}

}  // namespace

std::vector<std::int16_t> RenderSpeaker(const std::vector<std::pair<double, int>>& events,
                                        double endMs) {
    auto count = static_cast<std::size_t>(std::ceil(std::max(0.0, endMs) * AudioRate / 1000.0));
    std::vector<std::int16_t> samples(count);
    constexpr double SampleMs = 1000.0 / AudioRate;
    double phase = 0;   // in cycles, kept in 0..1
    int hz = 0;
    std::size_t next = 0;
    for (std::size_t s = 0; s < count; ++s) {
        double t = s * SampleMs, end = (s + 1) * SampleMs;
        double area = 0;   // in ms of full amplitude
        while (t < end) {
            while (next < events.size() && events[next].first <= t) hz = events[next++].second;
            double until = end;
            if (next < events.size() && events[next].first < end) until = events[next].first;
            if (hz > 0) {
                double advance = hz * (until - t) / 1000.0;
                area += (SquareIntegral(phase + advance) - SquareIntegral(phase)) * 1000.0 / hz;
                phase += advance;
                phase -= std::floor(phase);
            }
            t = until;
        }
        samples[s] = static_cast<std::int16_t>(std::lround(area / SampleMs * Amplitude));
    }
    return samples;
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fputs("RIFF", file);
    PutLE(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    PutLE(file, 16, 4);              // format chunk size
    PutLE(file, 1, 2);               // PCM
    PutLE(file, 1, 2);               // mono
    PutLE(file, AudioRate, 4);
    PutLE(file, AudioRate * 2, 4);   // bytes per second
    PutLE(file, 2, 2);               // bytes per frame
    PutLE(file, 16, 2);              // bits per sample
    std::fputs("data", file);
    PutLE(file, dataBytes, 4);
    for (std::int16_t sample : samples) PutLE(file, static_cast<std::uint16_t>(sample), 2);
    bool ok = !std::ferror(file);
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

}  // namespace platform::headless
