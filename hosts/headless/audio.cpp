// The speaker rendered to a WAV file. Each sample is the average of the ideal
// square wave over the sample's span (a box filter), which keeps the edges
// from aliasing into a buzz; the phase runs on across frequency changes, so
// a melody has no clicks between its notes.
//
// A game's audio is mostly silence between the tones (the waits for keys), so
// a silent stretch is handed over as zeros without working out each sample,
// and the file is written as it is rendered, a block at a time.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "hosts/headless/headless_host.h"

namespace platform::headless {
namespace {

constexpr double Amplitude = 0.3 * 32767;
constexpr double SampleMs = 1000.0 / AudioRate;
constexpr std::size_t BlockSamples = 1 << 18;
// A block of the file as it is streamed, 256 KB: few hand-overs between the
// threads, and the ring of four stays within the cache.
constexpr std::size_t StreamSamples = 1 << 17;
constexpr std::uint64_t LargestWav = 0xFFFFFFFFull;   // the RIFF sizes are 32-bit
constexpr std::uint64_t WavHeaderBytes = 44;

// std::floor and std::lround for the small values here (well inside 2^52),
// to the bit, without a library call per sample: a tone of a minute is
// millions of samples.
double Floor(double x) {
    auto whole = static_cast<double>(static_cast<long long>(x));   // toward zero, exact
    return whole > x ? whole - 1 : whole;
}

constexpr long Round(double x) {   // halves away from zero; no branch, the rest is noise
    auto whole = static_cast<long>(x);
    double rest = x - static_cast<double>(whole);   // exact
    return whole + static_cast<long>(rest >= 0.5) - static_cast<long>(rest <= -0.5);
}

// A sample of the full amplitude: the wave's crest or, negated, its trough.
constexpr std::int16_t Crest = static_cast<std::int16_t>(Round(Amplitude));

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
//
// Only the phase runs from sample to sample; the rest is worked out a chunk
// of samples at a time, side by side. A sample with no edge of the wave
// inside it (both ends in one half of a cycle) averages to the full
// amplitude within a few millionths, whatever the rounding on the way: it is
// the crest without the two divisions.
double RenderTone(int hz, double phase, std::uint64_t first, std::span<std::int16_t> out) {
    constexpr std::size_t Chunk = 64;
    double starts[Chunk + 1], advances[Chunk];
    auto base = static_cast<double>(first);   // whole numbers, exact far past the largest WAV
    for (std::size_t done = 0; done < out.size(); done += Chunk, base += Chunk) {
        for (int k = 0; k <= static_cast<int>(Chunk); ++k) starts[k] = (base + k) * SampleMs;
        for (std::size_t k = 0; k < Chunk; ++k) advances[k] = hz * (starts[k + 1] - starts[k]) / 1000.0;
        std::int16_t* samples = out.data() + done;
        const std::size_t n = std::min(Chunk, out.size() - done);
        for (std::size_t k = 0; k < n; ++k) {
            double moved = phase + advances[k];
            double after = WrapPhase(moved);
            bool rising = phase < 0.5;
            if (moved < 1 && rising == (moved < 0.5))   // not past a half, let alone a cycle
                samples[k] = rising ? Crest : -Crest;
            else
                samples[k] = static_cast<std::int16_t>(
                    Round((Triangle(after) - Triangle(phase)) * 1000.0 / hz / SampleMs * Amplitude));
            phase = after;
        }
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

namespace {

// Renders the timeline into blocks the caller lends: `into` first, then
// whatever handOver(full, more) returns for each block it is given, full or,
// at the end (more false), the last one, perhaps shorter. An empty block
// back stops the rendering. False when stopped.
template <typename HandOver>
bool RenderInto(const std::vector<std::pair<double, int>>& events, double endMs, std::span<std::int16_t> into,
                HandOver&& handOver) {
    const std::uint64_t count = AudioSamples(endMs);
    std::size_t filled = 0;
    auto full = [&] {
        if (filled < into.size()) return true;
        into = handOver(into, true);
        filled = 0;
        return !into.empty();
    };
    double phase = 0;   // in cycles, kept in 0..1
    int hz = 0;
    std::size_t next = 0;
    for (std::uint64_t s = 0; s < count;) {
        double t = s * SampleMs, end = (s + 1) * SampleMs;
        while (next < events.size() && events[next].first <= t) hz = events[next++].second;
        // Up to the next change every sample is alike: silence, or one tone.
        std::uint64_t last = next < events.size() ? FirstSampleReaching(events[next].first, s, count) : count;
        if (last > s) {
            while (s < last) {
                auto run = static_cast<std::size_t>(std::min<std::uint64_t>(last - s, into.size() - filled));
                if (hz <= 0)
                    std::fill_n(into.begin() + static_cast<std::ptrdiff_t>(filled), run, 0);
                else
                    phase = RenderTone(hz, phase, s, into.subspan(filled, run));
                s += run;
                filled += run;
                if (!full()) return false;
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
        into[filled++] = static_cast<std::int16_t>(Round(area / SampleMs * Amplitude));
        ++s;
        if (!full()) return false;
    }
    return filled == 0 || !handOver(into.first(filled), false).empty();
}

// Memory whose pages are all there from the start. Touched page by page, each
// would fault on its first use, and a fault costs more than filling the page.
class Pages {
public:
    explicit Pages(std::size_t bytes) : bytes_(bytes) {
#ifdef MAP_POPULATE
        void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (at != MAP_FAILED) {
            data_ = static_cast<std::byte*>(at);
            return;
        }
#endif
        fallback_ = std::make_unique<std::byte[]>(bytes);
        data_ = fallback_.get();
    }
    ~Pages() {
        if (!fallback_) munmap(data_, bytes_);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
    std::byte* Data() const { return data_; }

private:
    std::size_t bytes_;
    std::byte* data_ = nullptr;
    std::unique_ptr<std::byte[]> fallback_;
};

// The samples of a block as the file's little-endian bytes, in place.
std::string_view AsFileBytes(std::span<std::int16_t> samples) {
    if constexpr (std::endian::native != std::endian::little) {
        for (std::int16_t& sample : samples) {
            auto bits = static_cast<std::uint16_t>(sample);
            sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits << 8 | bits >> 8));
        }
    }
    return {reinterpret_cast<const char*>(samples.data()), samples.size_bytes()};
}

}  // namespace

bool RenderSpeaker(const std::vector<std::pair<double, int>>& events, double endMs,
                   const std::function<bool(std::span<const std::int16_t>)>& block) {
    std::vector<std::int16_t> samples(BlockSamples);
    return RenderInto(events, endMs, samples, [&](std::span<std::int16_t> full, bool) {
        return block(full) ? std::span<std::int16_t>(samples) : std::span<std::int16_t>();
    });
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

// The renderer fills the blocks of a ring in turn, the writer writes them in
// the same order; a block is filled again only once written. Sound that fits
// in one block is rendered and written on this thread alone.
bool StreamSpeaker(const std::vector<std::pair<double, int>>& events, double endMs,
                   const std::function<bool(std::string_view bytes)>& write) {
    constexpr std::size_t Ring = 4;
    const std::uint64_t count = AudioSamples(endMs);
    Pages pages(std::min<std::uint64_t>(count, Ring * StreamSamples) * sizeof(std::int16_t));
    auto block = [&](std::size_t k) {
        return std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(pages.Data()) + k % Ring * StreamSamples,
                                       StreamSamples);
    };
    if (count <= StreamSamples) {
        return RenderInto(events, endMs, block(0).first(static_cast<std::size_t>(count)),
                          [&](std::span<std::int16_t> full, bool) {
                              return write(AsFileBytes(full)) ? full : std::span<std::int16_t>();
                          });
    }
    std::mutex lock;
    std::condition_variable changed;
    std::size_t sizes[Ring] = {};
    std::size_t rendered = 0, written = 0;   // blocks so far
    bool finished = false, stopped = false, whole = true;
    std::thread renderer([&] {
        bool done = RenderInto(events, endMs, block(0), [&](std::span<std::int16_t> full, bool more) {
            AsFileBytes(full);
            std::unique_lock<std::mutex> hold(lock);
            sizes[rendered % Ring] = full.size();
            ++rendered;
            changed.notify_one();
            if (more) changed.wait(hold, [&] { return rendered - written < Ring || stopped; });
            return stopped ? std::span<std::int16_t>() : block(rendered);
        });
        std::lock_guard<std::mutex> hold(lock);
        finished = true;
        whole = whole && done;
        changed.notify_one();
    });
    for (;;) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return written < rendered || finished; });
        if (written == rendered) break;
        std::span<std::int16_t> full = block(written).first(sizes[written % Ring]);
        hold.unlock();
        bool go = write({reinterpret_cast<const char*>(full.data()), full.size_bytes()});
        hold.lock();
        ++written;
        changed.notify_one();
        if (!go) {
            stopped = true;
            whole = false;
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
