// The speaker rendered to a WAV file. Each sample is the average of the ideal
// square wave over the sample's span (a box filter), which keeps the edges
// from aliasing into a buzz; the phase runs on across frequency changes, so
// a melody has no clicks between its notes.
//
// A game's audio is mostly silence between the tones (the waits for keys), so
// a silent stretch is handed over as zeros without working out each sample,
// and the file is written as it is rendered, a block at a time.
#include <algorithm>
#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>
#include <span>

#include "platform/headless/headless_host.h"

namespace platform::headless {
namespace {

constexpr double Amplitude = 0.3 * 32767;
constexpr double SampleMs = 1000.0 / AudioRate;
constexpr std::size_t BlockSamples = 1 << 18;   // 512 KB: few hand-overs between the threads
constexpr std::uint64_t LargestWav = 0xFFFFFFFFull;   // the RIFF sizes are 32-bit
constexpr std::uint64_t WavHeaderBytes = 44;

// std::floor and std::lround for the small values here (well inside 2^52),
// to the bit, without a library call per sample: a tone of a minute is
// millions of samples.
double Floor(double x) {
    auto whole = static_cast<double>(static_cast<long long>(x));   // toward zero, exact
    return whole > x ? whole - 1 : whole;
}

long Round(double x) {   // halves away from zero; no branch, the rest is noise
    auto whole = static_cast<long>(x);
    double rest = x - static_cast<double>(whole);   // exact
    return whole + static_cast<long>(rest >= 0.5) - static_cast<long>(rest <= -0.5);
}

// The integral of a square wave of period 1 (+1 for the first half, -1 for
// the second) from 0 to phase, and the same for a phase already in 0..1.
double Triangle(double f) { return f < 0.5 ? f : 1.0 - f; }
double SquareIntegral(double phase) { return Triangle(phase - Floor(phase)); }

// phase - Floor(phase), to the bit, for a phase that a sample moved on by
// less than a cycle (every tone below 44,100 Hz) without the Floor.
double WrapPhase(double phase) {
    if (phase < 1) return phase;
    return phase < 2 ? phase - 1 : phase - Floor(phase);
}

void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

// Samples first.. of one tone with no change inside them: the general step
// of RenderSpeaker for one span from the sample's start to its end, the area
// starting at 0. Returns the phase after them.
double RenderTone(int hz, double phase, std::uint64_t first, std::span<std::int16_t> out) {
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::uint64_t s = first + k;
        double from = s * SampleMs, to = (s + 1) * SampleMs;
        double advance = hz * (to - from) / 1000.0;
        double after = WrapPhase(phase + advance);
        double area = (Triangle(after) - Triangle(phase)) * 1000.0 / hz;
        phase = after;
        out[k] = static_cast<std::int16_t>(Round(area / SampleMs * Amplitude));
    }
    return phase;
}

// Sample s has no speaker change inside it while the change at ms is not
// before the sample's end. The first sample from `from` on that does.
std::uint64_t FirstSampleReaching(double ms, std::uint64_t from, std::uint64_t count) {
    auto silent = [ms](std::uint64_t s) { return ms >= (s + 1) * SampleMs; };
    double estimate = ms * AudioRate / 1000.0;
    std::uint64_t s = estimate >= static_cast<double>(count) ? count
                      : std::max<std::uint64_t>(from, static_cast<std::uint64_t>(std::max(0.0, estimate)));
    while (s > from && !silent(s - 1)) --s;
    while (s < count && silent(s)) ++s;
    return s;
}

}  // namespace

std::uint64_t AudioSamples(double endMs) {
    return static_cast<std::uint64_t>(std::ceil(std::max(0.0, endMs) * AudioRate / 1000.0));
}

bool RenderSpeaker(const std::vector<std::pair<double, int>>& events, double endMs,
                   const std::function<bool(std::span<const std::int16_t>)>& block) {
    const std::uint64_t count = AudioSamples(endMs);
    std::vector<std::int16_t> samples(BlockSamples);
    std::size_t filled = 0;
    auto handOver = [&] {
        bool go = block(std::span<const std::int16_t>(samples.data(), filled));
        filled = 0;
        return go;
    };
    double phase = 0;   // in cycles, kept in 0..1
    int hz = 0;
    std::size_t next = 0;
    for (std::uint64_t s = 0; s < count;) {
        double t = s * SampleMs, end = (s + 1) * SampleMs;
        while (next < events.size() && events[next].first <= t) hz = events[next++].second;
        // Up to the next change every sample is alike: silence, or one tone.
        std::uint64_t last = next < events.size() ? FirstSampleReaching(events[next].first, s, count) : count;
        if (last > s && hz <= 0) {
            while (s < last) {
                auto zeros = static_cast<std::size_t>(std::min<std::uint64_t>(last - s, BlockSamples - filled));
                std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(filled), zeros, 0);
                filled += zeros;
                s += zeros;
                if (filled == BlockSamples && !handOver()) return false;
            }
            continue;
        }
        if (last > s) {
            while (s < last) {
                auto run = static_cast<std::size_t>(std::min<std::uint64_t>(last - s, BlockSamples - filled));
                phase = RenderTone(hz, phase, s, std::span(samples).subspan(filled, run));
                s += run;
                filled += run;
                if (filled == BlockSamples && !handOver()) return false;
            }
            continue;
        }
        double area = 0;   // in ms of full amplitude
        while (t < end) {
            while (next < events.size() && events[next].first <= t) hz = events[next++].second;
            double until = end;
            if (next < events.size() && events[next].first < end) until = events[next].first;
            if (hz > 0) {
                double advance = hz * (until - t) / 1000.0;
                area += (SquareIntegral(phase + advance) - SquareIntegral(phase)) * 1000.0 / hz;
                phase += advance;
                phase -= Floor(phase);
            }
            t = until;
        }
        samples[filled++] = static_cast<std::int16_t>(Round(area / SampleMs * Amplitude));
        ++s;
        if (filled == BlockSamples && !handOver()) return false;
    }
    return filled == 0 || handOver();
}

std::vector<std::int16_t> RenderSpeaker(const std::vector<std::pair<double, int>>& events,
                                        double endMs) {
    std::vector<std::int16_t> all;
    RenderSpeaker(events, endMs, [&all](std::span<const std::int16_t> block) {
        all.insert(all.end(), block.begin(), block.end());
        return true;
    });
    return all;
}

bool StreamSpeaker(const std::vector<std::pair<double, int>>& events, double endMs,
                   const std::function<bool(std::string_view bytes)>& write) {
    constexpr std::size_t MostWaiting = 4;   // blocks rendered ahead of the writer
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> waiting;
    std::vector<std::string> spare;
    bool rendered = false, stopped = false, whole = true;
    std::thread renderer([&] {
        bool done = RenderSpeaker(events, endMs, [&](std::span<const std::int16_t> block) {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return waiting.size() < MostWaiting || stopped; });
            if (stopped) return false;
            std::string bytes;
            if (!spare.empty()) bytes = std::move(spare.back()), spare.pop_back();
            hold.unlock();
            bytes.resize(block.size() * 2);
            if constexpr (std::endian::native == std::endian::little) {   // the file's order already
                std::memcpy(bytes.data(), block.data(), bytes.size());
            } else {
                for (std::size_t k = 0; k < block.size(); ++k) {
                    auto sample = static_cast<std::uint16_t>(block[k]);
                    bytes[2 * k] = static_cast<char>(sample & 0xFF);
                    bytes[2 * k + 1] = static_cast<char>(sample >> 8);
                }
            }
            hold.lock();
            waiting.push_back(std::move(bytes));
            changed.notify_all();
            return true;
        });
        std::lock_guard<std::mutex> hold(lock);
        rendered = true;
        whole = whole && done;
        changed.notify_all();
    });
    for (;;) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return !waiting.empty() || rendered; });
        if (waiting.empty()) break;
        std::string bytes = std::move(waiting.front());
        waiting.pop_front();
        changed.notify_all();
        hold.unlock();
        bool go = write(bytes);
        hold.lock();
        spare.push_back(std::move(bytes));
        if (!go) {
            stopped = true;
            whole = false;
            changed.notify_all();
            break;
        }
    }
    renderer.join();
    return whole;
}

bool WavHeader(std::uint64_t samples, std::string& header) {
    if (WavHeaderBytes + samples * 2 > LargestWav + 8) return false;   // RIFF size = file - 8
    auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    header = "RIFF";
    PutLE(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLE(header, 16, 4);              // format chunk size
    PutLE(header, 1, 2);               // PCM
    PutLE(header, 1, 2);               // mono
    PutLE(header, AudioRate, 4);
    PutLE(header, AudioRate * 2, 4);   // bytes per second
    PutLE(header, 2, 2);               // bytes per frame
    PutLE(header, 16, 2);              // bits per sample
    header += "data";
    PutLE(header, dataBytes, 4);
    return true;
}

}  // namespace platform::headless
