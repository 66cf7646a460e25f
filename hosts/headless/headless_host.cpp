// The headless backend. Time moves only when the game waits; a key is
// pressed only when the game waits for one (or, typed ahead, right after the
// previous key was read), so a run replays exactly.
#include "hosts/headless/headless_host.h"

#include <charconv>
#include <csignal>
#include <cmath>
#include <cstdio>

namespace platform::headless {
namespace {

// The speaker timeline of a finished run, emptied, for the next run to fill:
// whole games played one after another in one process would otherwise fault
// in fresh memory for every one.
std::vector<std::pair<double, int>> spareTimeline;

// Set by SIGTERM, SIGINT and SIGHUP; the host looks at them whenever the
// game waits, and once more when it ends its trace.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t signalsSeen = 0;

void NoteSignal(int signal) {
    stopSignal = signal;
    signalsSeen = signalsSeen + 1;
}

void ReportWriteFailure(const OutputFile& file, const std::string& reason) {
    std::fprintf(stderr, "zabro: cannot write '%s': %s\n", ShownPath(file.Path()).c_str(), reason.c_str());
}

}  // namespace

void StopRunsOnSignals() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // A closed terminal (SIGHUP) stops the run as a SIGTERM does.
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    // Blocked, they would never stop anything; one already pending stops the
    // run at its first wait.
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

std::size_t FormatTimeTo(char* text, double ms) {
    if (ms == std::floor(ms) && std::fabs(ms) < 1e15) {
        auto whole = static_cast<long long>(ms);   // no "-0" either
        return static_cast<std::size_t>(std::to_chars(text, text + 32, whole).ptr - text);
    }
    auto length = static_cast<std::size_t>(
        std::to_chars(text, text + 32, ms, std::chars_format::fixed, 3).ptr - text);
    while (text[length - 1] == '0') --length;
    if (text[length - 1] == '.') --length;
    return length;
}

std::string FormatTime(double ms) {
    char text[32];
    return std::string(text, FormatTimeTo(text, ms));
}

HeadlessHost::HeadlessHost(HeadlessOptions options)
    : options_(std::move(options)),
      startedAt_(std::chrono::system_clock::now()),
      keys_(options_.checkedScript.View().empty() ? KeyFeed(std::move(options_.script))
                                           : KeyFeed(std::move(options_.checkedScript))) {
    if (options_.recordSpeaker) speaker_.swap(spareTimeline);
    // Without a reader the drawing code need not build its trace lines at all.
    if (options_.trace || options_.traceLine)
        SetTraceSink([this](double t, const std::string& line) { WriteTraceLine(t, line); });
}

HeadlessHost::~HeadlessHost() {
    SetTraceSink(nullptr);
    if (options_.recordSpeaker) {
        speaker_.clear();
        speaker_.swap(spareTimeline);
    }
}

void HeadlessHost::WriteTraceLine(double t, const std::string& line, bool toReader) {
    char time[32];
    std::size_t length = FormatTimeTo(time, t);
    time[length++] = ' ';
    if (options_.trace) {
        options_.trace->Write(std::string_view(time, length));
        options_.trace->Write(line);
        options_.trace->Write("\n");
    }
    if (toReader && options_.traceLine) options_.traceLine(std::string(time, length) + line);
}

// A stop asked for by a signal ends the run on the spot, the way a script
// that has run out does, but the trace ends with the signal's status.
void HeadlessHost::CheckForSignal() {
    if (stopSignal == 0 || stopped_) return;
    signal_ = stopSignal;
    stopped_ = true;
    EndTrace("exit " + std::to_string(SignalStatusBase + signal_));
    throw ScriptExhausted{};
}

// The trace's last line is told to the test's reader at once, but written to
// the file only when every other output is done: a signal meanwhile still
// changes it, so that the file and the exit status always agree.
void HeadlessHost::EndTrace(const std::string& line) {
    end_ = line;
    endAt_ = CurrentHost().Now();   // the game's clock, as every trace line has it
    if (options_.traceLine) options_.traceLine(FormatTime(endAt_) + " " + line);
}

void HeadlessHost::SleepUntil(double deadline) {
    CheckForSignal();
    if (deadline > now_) now_ = deadline;
}

void HeadlessHost::PressNextKey() {
    CheckForSignal();
    if (keys_.Empty()) {
        stopped_ = true;
        EndTrace("stop");
        throw ScriptExhausted{};
    }
    keys_.Press();
}

void HeadlessHost::PollEvents() {
    if (keys_.PolledEmpty()) PressNextKey();
}

void HeadlessHost::WaitForKeyEvent() {
    while (Keys().empty()) PressNextKey();
}

void HeadlessHost::KeyWasRead() { keys_.KeyWasRead(); }

void HeadlessHost::SpeakerOn(int hz, double at) { RecordSpeaker(at, hz); }
void HeadlessHost::SpeakerOff(double at) { RecordSpeaker(at, 0); }

// Changes at one time stamp (a slide sweeps hundreds of tones without a
// wait) sound as the last of them: only that one is kept.
void HeadlessHost::RecordSpeaker(double at, int hz) {
    if (!options_.recordSpeaker) return;
    if (!speaker_.empty() && speaker_.back().first == at)
        speaker_.back().second = hz;
    else
        speaker_.emplace_back(at, hz);
}

void HeadlessHost::RealTimeOfDay(int& h, int& m, int& s, int& hund) {
    // Only a game without a seed asks (to seed its shuffles), so the local
    // time, which means reading the time zone, is worked out on the first
    // question.
    if (startOfDayMs_ < 0) {
        int h0, m0, s0, hund0;
        Host::TimeOfDayAt(startedAt_, h0, m0, s0, hund0);
        startOfDayMs_ = ((h0 * 60.0 + m0) * 60.0 + s0) * 1000.0 + hund0 * 10.0;
    }
    auto ms = static_cast<long long>(startOfDayMs_ + now_) % (24LL * 3600 * 1000);
    h = static_cast<int>(ms / 3600000);
    m = static_cast<int>(ms / 60000 % 60);
    s = static_cast<int>(ms / 1000 % 60);
    hund = static_cast<int>(ms / 10 % 100);
}

void HeadlessHost::Finish(int status) {
    if (finished_) return;
    finished_ = true;
    const int signalsBefore = signalsSeen;
    if (!stopped_) EndTrace("exit " + std::to_string(status));
    // The small outputs first, so that a stop during the long audio keeps
    // them; the trace last, ending as the run did, or with the signal that
    // came while the outputs were written (and stopped the audio).
    if (options_.state) {
        std::string json = options_.stateJson ? options_.stateJson() : "{}";
        json += '\n';
        options_.state->Write(json);
        Complete(options_.state);
    }
    if (options_.screenshot) {
        std::string png = ScreenshotPng();
        options_.screenshot->Write(png);
        std::string reason;
        if (png.empty()) reason = PngProblem().empty() ? "the picture could not be encoded" : PngProblem();
        Complete(options_.screenshot, reason);
    }
    if (options_.audio) WriteAudio(signalsBefore);
    // From here on the status is settled: a later signal changes nothing.
    if (const int signal = stopSignal; signal != 0 && signal_ == 0) {
        signal_ = signal;
        end_ = "exit " + std::to_string(SignalStatusBase + signal_);
    }
    if (options_.trace) {
        WriteTraceLine(endAt_, end_, false);
        Complete(options_.trace);
    }
}

void HeadlessHost::Complete(std::unique_ptr<OutputFile>& file, const std::string& reason) {
    if (!file) return;
    if (!reason.empty()) {
        file->Abandon();
        ReportWriteFailure(*file, reason);
        outputFailed_ = true;
    } else if (!file->Commit()) {
        ReportWriteFailure(*file, file->Reason());
        outputFailed_ = true;
    }
    file.reset();
}

void HeadlessHost::WriteAudio(int signalsBefore) {
    std::string header;
    if (!WavHeader(AudioSamples(now_), header)) {
        Complete(options_.audio, std::to_string(static_cast<long long>(now_ / 60000)) +
                                     " minutes of sound pass the 4 GiB a WAV file can hold");
        return;
    }
    options_.audio->Write(header);
    // A signal while the outputs are written stops the audio; the old file stays.
    StreamSpeaker(speaker_, now_, [&](std::string_view bytes) {
        if (signalsSeen != signalsBefore || options_.audio->Failed()) return false;
        options_.audio->Write(bytes);
        return true;
    });
    if (signalsSeen != signalsBefore) {
        Complete(options_.audio, "stopped by a signal");
        return;
    }
    Complete(options_.audio);
}

int HeadlessHost::ExitStatus(int gameStatus) const {
    if (signal_ != 0) return SignalStatusBase + signal_;
    if (outputFailed_) return IncompleteOutput;
    return gameStatus;
}

}  // namespace platform::headless
