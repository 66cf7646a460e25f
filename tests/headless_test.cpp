// The headless backend: key scripts, trace times, the rendered speaker and
// the files a run leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_feed.h"
#include "hosts/headless/key_script.h"
#include "hosts/headless/output_file.h"
#include "hosts/headless/session.h"
#include "platform/speaker.h"

using namespace platform::headless;

namespace {

// Keys written back in a compact form: "65", "0:59", "^66" (ahead), "B" (Break).
std::string Describe(const std::vector<ScriptKey>& keys) {
    std::string out;
    for (const ScriptKey& key : keys) {
        if (!out.empty()) out += ' ';
        if (key.ahead) out += '^';
        if (key.isBreak) {
            out += 'B';
        } else {
            out += std::to_string(static_cast<unsigned char>(key.key.ch));
            if (key.key.ch == 0) {
                out += ':';
                out += std::to_string(key.key.scan);
            }
        }
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int k = size - 1; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

}  // namespace

TEST(KeyScript, ParsesEveryNotation) {
    struct Case {
        const char* script;
        const char* keys;
    };
    const Case cases[] = {
        {"aZ1 ", "97 90 49 32"},
        {"{Enter}{Esc}{Backspace}{Tab}{Ctrl-C}", "13 27 8 9 3"},
        {"{F1}{F5}{F10}", "0:59 0:63 0:68"},
        {"{Up}{Down}{Left}{Right}", "0:72 0:80 0:75 0:77"},
        {"{Esc}{ahead}=", "27 ^61"},
        {"{ahead}{F2}{ahead}{Break}", "^0:60 ^B"},
        {"{{}", "123 125"},
        {"}", "125"},
        {"a\nb\r\nc\n", "97 98 99"},
        {"\t", "9"},
        // Characters beyond ASCII type their byte of the PC character set.
        {"Zo\xC3\xA9 \xC3\x9F\xC3\xBF", "90 111 130 32 225 152"},   // Zoé ßÿ
        {"\xE2\x95\x94\xCE\x98", "201 233"},                        // the frame corner, Theta
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<ScriptKey> keys;
        EXPECT_EQ(ParseKeyScript(c.script, keys), "") << c.script;
        EXPECT_EQ(Describe(keys), c.keys) << c.script;
    }
}

// A long script is read a slice of keys at a time: an {ahead}, a remark or a
// line end at the edge of a slice must come out as from the whole script.
TEST(KeyScript, ReadInSlicesAsWhole) {
    const std::string script = "\xEF\xBB\xBF" "ab{ahead}c\n{# a remark}{Enter}{ahead}{F2}d\r\n{{e{# end}\n";
    std::vector<ScriptKey> whole;
    ASSERT_EQ(ParseKeyScript(script, whole), "");
    ASSERT_EQ(Describe(whole), "97 98 ^99 13 ^0:60 100 123 101");
    for (std::size_t most = 1; most <= whole.size() + 1; ++most) {
        KeyScriptReader reader(script);
        std::vector<ScriptKey> keys;
        while (!reader.Done()) ASSERT_EQ(reader.Read(keys, most), "") << most;
        EXPECT_EQ(Describe(keys), Describe(whole)) << most;
    }
}

// A check counts the keys a read would give, across the runs of plain keys
// and {Enter}s it passes over in one go, whatever ends them.
TEST(KeyScript, ACheckCountsTheKeysOfARead) {
    const std::string run(37, 'y');
    const std::string scripts[] = {
        run,
        run + "{Enter}" + run + "{Enter}",
        "{Enter}{Enter}a{Enter}\n" + run + "\r\n{Enter}",
        run + "{{" + run + "}{Esc}{Enter}{ahead}{Enter}" + run,
        run + "{# a remark}{Enter}{Tab}r{Enter}{F2}" + run + "\xC3\xA9" + run,
        "{Enter" "}{Enter}~ }" + std::string(16, '{') + std::string(16, '{') + run,
    };
    for (const std::string& script : scripts) {
        std::vector<ScriptKey> keys;
        ASSERT_EQ(ParseKeyScript(script, keys), "") << script;
        std::size_t counted = 0;
        EXPECT_EQ(KeyScriptReader(script).Check(&counted), "") << script;
        EXPECT_EQ(counted, keys.size()) << script;
    }
}

// The keys a headless run presses, from a checked script's text or from its
// keys parsed beforehand, over more keys than one slice of the text holds.
TEST(KeyScript, AFeedFromTheTextPressesTheParsedKeys) {
    std::string script = "{ahead}a";
    for (int k = 0; k < 300; ++k) script += k % 7 == 0 ? "{ahead}x" : k % 11 == 0 ? "{Enter}\n" : "y";
    std::vector<ScriptKey> parsed;
    ASSERT_EQ(ParseKeyScript(script, parsed), "");
    ASSERT_EQ(CheckKeyScript(script), "");
    auto pressed = [](auto keys) {
        platform::Keys().clear();
        KeyFeed feed(std::move(keys));   // presses a first key typed ahead at once
        std::string typed;
        while (!feed.Empty() || !platform::Keys().empty()) {
            if (platform::Keys().empty()) feed.Press();
            typed += platform::Keys().front().ch;
            platform::Keys().pop_front();
            feed.KeyWasRead();
        }
        return typed;
    };
    const std::string fromKeys = pressed(parsed);
    EXPECT_EQ(pressed(script), fromKeys);
    EXPECT_EQ(fromKeys.size(), parsed.size());
}

TEST(KeyScript, RefusesWhatIsNotAKey) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"{Foo}", "unknown key {Foo}"},
        {"{enter}", "unknown key {enter}"},
        {"{F11}", "unknown key {F11}"},
        {"{}", "unknown key {}"},
        {"ab{Enter", "'{' without a closing '}'"},
        {"x{ahead}", "{ahead} at the end, with no key after it"},
        {"{ahead}{ahead}x", "{ahead} twice before one key"},
        {"\xE2\x82\xAC", "character U+20AC has no key code"},   // €
        {"\xC2\xA4", "character U+00A4 has no key code"},       // ¤, not in the PC set
        {"\xC3", "not valid UTF-8"},
        {"\xC0\x80", "not valid UTF-8"},                       // overlong NUL
        {"\xFF", "not valid UTF-8"},
        // The same after lines of plain keys and {Enter}s, which a check
        // passes over in one go.
        {"ab{Enter}\n{Enter}c{Enter}{ahead}", "{ahead} at the end, with no key after it"},
        {"ab{Enter}{Ente", "'{' without a closing '}'"},
        {"ab{Enter}{ahead}{ahead}c", "{ahead} twice before one key"},
        {"ab{Enter}\r\n{enter}", "unknown key {enter}"},
        {"ab{Enter}\xFF", "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptKey> keys;
        EXPECT_EQ(ParseKeyScript(c.script, keys), c.error) << c.script;
        EXPECT_EQ(CheckKeyScript(c.script), c.error) << c.script;
    }
    std::vector<ScriptKey> keys;   // a NUL would read as the start of an extended key
    EXPECT_EQ(ParseKeyScript(std::string_view("a\0b", 3), keys), "character U+0000 has no key code");
    EXPECT_EQ(CheckKeyScript(std::string_view("a\0b", 3)), "character U+0000 has no key code");
    // A mistake far beyond the keys of one slice is still found.
    std::string longScript(20000, 'x');
    longScript += "{Nope}";
    EXPECT_EQ(CheckKeyScript(longScript), "unknown key {Nope}");
    EXPECT_THROW(Session("{Nope}"), std::invalid_argument);
}

TEST(Trace, TimesAreVirtualMillisecondsWholeAsIntegers) {
    EXPECT_EQ(FormatTime(0), "0");
    EXPECT_EQ(FormatTime(123456), "123456");
    EXPECT_EQ(FormatTime(12.5), "12.5");
    EXPECT_EQ(FormatTime(0.125), "0.125");
    Session session("");
    Delay(1500);
    Sound(440);
    EXPECT_EQ(session.Trace(), std::vector<std::string>{"1500 tone 440"});
}

TEST(Audio, ToneHasItsFrequencyAndLength) {
    for (int hz : {200, 400, 1000, 2500}) {
        Session session("");
        Delay(10);
        Sound(hz);
        Delay(200);
        NoSound();
        Delay(40);
        std::vector<std::int16_t> samples = session.Audio();
        ASSERT_EQ(samples.size(), 250u * AudioRate / 1000);
        // Silent before and after the tone.
        for (std::size_t s = 0; s < 441; ++s) ASSERT_EQ(samples[s], 0) << hz;
        for (std::size_t s = 210 * AudioRate / 1000 + 1; s < samples.size(); ++s)
            ASSERT_EQ(samples[s], 0) << hz;
        // Two sign changes per cycle over the 200 ms.
        int crossings = 0, peak = 0;
        for (std::size_t s = 442; s < 210u * AudioRate / 1000; ++s) {
            if ((samples[s - 1] < 0) != (samples[s] < 0)) ++crossings;
            peak = std::max(peak, std::abs(static_cast<int>(samples[s])));
        }
        EXPECT_NEAR(crossings, 2 * hz / 5, 2) << hz;
        EXPECT_GT(peak, 6000) << hz;
        EXPECT_LT(peak, 16000) << hz;   // loud enough, never harsh
    }
}

TEST(Audio, PhaseRunsOnAcrossAChangeOfPitch) {
    // At 4 ms a 440 Hz wave is 0.76 into its cycle, in its low half; the
    // 660 Hz tone that follows must go on from there, not start a new cycle.
    Session session("");
    Sound(440);
    Delay(4);
    Sound(660);
    Delay(4);
    NoSound();
    std::vector<std::int16_t> samples = session.Audio();
    std::size_t change = 4 * AudioRate / 1000;
    EXPECT_LT(samples[change - 2], 0);
    for (std::size_t s = change; s < change + 10; ++s) EXPECT_LT(samples[s], 0) << s;
}

TEST(Outputs, WavAndScreenshotHaveTheirFormats) {
    std::vector<std::int16_t> samples = RenderSpeaker({{0, 1000}, {10, 0}}, 20);
    std::string bytes;
    ASSERT_TRUE(WavHeader(samples.size(), bytes));
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Little(bytes, 4, 4), 36 + samples.size() * 2);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Little(bytes, 20, 2), 1u);        // PCM
    EXPECT_EQ(Little(bytes, 22, 2), 1u);        // mono
    EXPECT_EQ(Little(bytes, 24, 4), 44100u);
    EXPECT_EQ(Little(bytes, 34, 2), 16u);
    EXPECT_EQ(Little(bytes, 40, 4), samples.size() * 2);
    // The RIFF size (the file less 8 bytes) is 32-bit: one sample more than
    // this and a header would lie about its file.
    constexpr std::uint64_t Largest = (0xFFFFFFFFull - 36) / 2;
    EXPECT_TRUE(WavHeader(Largest, bytes));
    EXPECT_EQ(Little(bytes, 4, 4), 36 + Largest * 2);
    EXPECT_EQ(Little(bytes, 40, 4), Largest * 2);
    EXPECT_FALSE(WavHeader(Largest + 1, bytes));

    bytes = ScreenshotPng();
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    auto big = [&](std::size_t at) {
        return static_cast<unsigned char>(bytes[at]) << 24 | static_cast<unsigned char>(bytes[at + 1]) << 16 |
               static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(big(16), 640);
    EXPECT_EQ(big(20), 350);
    EXPECT_EQ(bytes[24], 8);   // bits per channel
    EXPECT_EQ(bytes[25], 2);   // RGB
}

namespace {

// The renderer as it once was, one sample at a time with no shortcut for
// silence: what the streamed one must match to the bit.
std::vector<std::int16_t> RenderSampleBySample(const std::vector<std::pair<double, int>>& events, double endMs) {
    auto count = static_cast<std::size_t>(std::ceil(std::max(0.0, endMs) * AudioRate / 1000.0));
    std::vector<std::int16_t> samples(count);
    constexpr double SampleMs = 1000.0 / AudioRate;
    auto integral = [](double phase) {
        double f = phase - std::floor(phase);
        return f < 0.5 ? f : 1.0 - f;
    };
    double phase = 0;
    int hz = 0;
    std::size_t next = 0;
    for (std::size_t s = 0; s < count; ++s) {
        double t = s * SampleMs, end = (s + 1) * SampleMs;
        double area = 0;
        while (t < end) {
            while (next < events.size() && events[next].first <= t) hz = events[next++].second;
            double until = end;
            if (next < events.size() && events[next].first < end) until = events[next].first;
            if (hz > 0) {
                double advance = hz * (until - t) / 1000.0;
                area += (integral(phase + advance) - integral(phase)) * 1000.0 / hz;
                phase += advance;
                phase -= std::floor(phase);
            }
            t = until;
        }
        samples[s] = static_cast<std::int16_t>(std::lround(area / SampleMs * 0.3 * 32767));
    }
    return samples;
}

}  // namespace

TEST(Audio, SilenceSkippedInBlocksMatchesSampleBySample) {
    constexpr double SampleMs = 1000.0 / AudioRate;
    // Changes on sample edges and between them, blips shorter than a sample,
    // several at one moment, a tone still on at the end and lasting over
    // several blocks.
    const std::vector<std::pair<double, int>> events = {
        {0, 0},           {5 * SampleMs, 440}, {9 * SampleMs, 0},    {9.5 * SampleMs, 1000},
        {9.7 * SampleMs, 0}, {100, 523},       {100, 0},             {100, 659},
        {140.01, 0},      {900, 50},           {900.02, 0},          {2000, 3000},
        {2000 + SampleMs, 0}, {3000.5, 200},
    };
    for (double end : {0.0, 3 * SampleMs, 100.0, 3000.5, 3200.0, 20000.0}) {
        std::vector<std::int16_t> streamed = RenderSpeaker(events, end);
        EXPECT_TRUE(streamed == RenderSampleBySample(events, end)) << end;
    }
    // Streamed as file bytes: the same, little-endian, whether the sound
    // fits in one block (rendered on this thread) or takes many (a second).
    for (double end : {1000.0, 20000.0}) {
        const std::vector<std::int16_t> expected = RenderSampleBySample(events, end);
        std::string bytes;
        EXPECT_TRUE(StreamSpeaker(events, end, [&](std::string_view block) {
            bytes += block;
            return true;
        }));
        ASSERT_EQ(bytes.size(), expected.size() * 2) << end;
        for (std::size_t s = 0; s < expected.size(); ++s)
            ASSERT_EQ(Little(bytes, 2 * s, 2), static_cast<std::uint16_t>(expected[s])) << end << " " << s;
    }
    // Told to stop, both threads stop.
    std::size_t blocks = 0;
    EXPECT_FALSE(StreamSpeaker(events, 20000, [&](std::string_view) { return ++blocks < 2; }));
    EXPECT_EQ(blocks, 2u);
}

// A steady tone is worked out a chunk of samples at a time, its crests
// without arithmetic: at every pitch, from the lowest to past the sample
// rate, and late enough in a game for the sample times to be rounded
// coarsely, it must still match sample by sample.
TEST(Audio, TonesAtEveryPitchMatchSampleBySample) {
    constexpr double SampleMs = 1000.0 / AudioRate;
    std::vector<std::pair<double, int>> events;
    std::vector<int> pitches = {19, 250, 22050, 44100, 88200};   // and the halves and wholes of the rate
    for (int hz = 20; hz < 60000; hz += 97) pitches.push_back(hz);
    double at = 100000;
    for (int hz : pitches) {
        events.emplace_back(at, hz);
        at += 20 + 0.37 * SampleMs;   // ends inside a sample too
    }
    events.emplace_back(at, 0);
    const double end = at + 10;
    EXPECT_TRUE(RenderSpeaker(events, end) == RenderSampleBySample(events, end));
}

// A nearly full disk: whatever the point where writing fails, the file keeps
// its old contents and no temporary file is left; with room, the new
// contents arrive whole.
TEST(Outputs, AFailedWriteLeavesTheOldFileAndNothingElse) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("zabro_output_file_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "out.txt").string();
    std::string data;
    for (int k = 0; data.size() < 100000; ++k) data += std::to_string(k) + ' ';
    data.resize(100000);
    for (std::optional<std::uint64_t> room :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(1),
          std::optional<std::uint64_t>(65535), std::optional<std::uint64_t>(65536),
          std::optional<std::uint64_t>(99999), std::optional<std::uint64_t>(100000)}) {
        const std::string shown = room ? std::to_string(*room) : "no limit";
        for (bool existed : {true, false}) {
            if (existed) std::ofstream(path) << "old";
            else fs::remove(path);
            FailOutputWritesAfter(room);
            std::string error;
            std::unique_ptr<OutputFile> file = OutputFile::Open(path, error);
            ASSERT_TRUE(file) << error;
            file->Write(std::string_view(data).substr(0, 1000));   // small writes, then one large one
            file->Write(std::string_view(data).substr(1000, 500));
            file->Write(std::string_view(data).substr(1500));
            const bool whole = !room || *room >= data.size();
            EXPECT_EQ(file->Commit(), whole) << shown;
            FailOutputWritesAfter(std::nullopt);
            if (whole) {
                EXPECT_TRUE(ReadFile(path) == data) << shown;
            } else {
                EXPECT_EQ(file->Reason(), "No space left on device") << shown;
                if (existed) EXPECT_EQ(ReadFile(path), "old") << shown;
                else EXPECT_FALSE(fs::exists(path)) << shown;
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), whole || existed ? 1 : 0)
                << shown;
        }
    }
    // Given up before the end: the old file stays.
    std::ofstream(path) << "old";
    std::string error;
    OutputFile::Open(path, error)->Write(data);
    EXPECT_EQ(ReadFile(path), "old");
    fs::remove_all(dir);
}

// An output replacing a file keeps the file's permissions, and a link to a
// file is written through: the link stays, nothing else is left beside them.
TEST(Outputs, AReplacedFileKeepsItsModeAndLinks) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("zabro_replace_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "real.wav") << "old";
    fs::permissions(dir / "real.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.wav", dir / "link.wav");
    for (const char* name : {"real.wav", "link.wav"}) {
        std::string error;
        std::unique_ptr<OutputFile> file = OutputFile::Open((dir / name).string(), error);
        ASSERT_TRUE(file) << error;
        file->Write(std::string("new by ") + name);
        ASSERT_TRUE(file->Commit()) << file->Reason();
        EXPECT_EQ(ReadFile((dir / "real.wav").string()), std::string("new by ") + name);
        EXPECT_TRUE(fs::is_symlink(dir / "link.wav")) << name;
        EXPECT_EQ(fs::status(dir / "real.wav").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << name;
    }
    fs::remove_all(dir);
}

// Past 13.5 hours of sound a WAV's sizes no longer fit its header: the run
// writes no audio and says so, whatever it would take.
TEST(Outputs, AudioPastTheWavLimitIsNotWritten) {
    const std::string path = testing::TempDir() + "zabro_too_long_" + std::to_string(getpid()) + ".wav";
    std::remove(path.c_str());
    HeadlessOptions options;
    std::string error;
    options.audio = OutputFile::Open(path, error);
    options.recordSpeaker = true;
    HeadlessHost host(std::move(options));
    host.SpeakerOn(440, 0);
    host.SleepUntil(14 * 3600 * 1000.0);
    testing::internal::CaptureStderr();
    host.Finish(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zabro: cannot write '" + path + "': 840 minutes of sound pass the 4 GiB a WAV file can hold\n");
    EXPECT_EQ(host.ExitStatus(0), IncompleteOutput);
    EXPECT_FALSE(std::filesystem::exists(path));
}
