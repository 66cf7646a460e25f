// The headless session for tests.
#include "hosts/headless/session.h"

#include <stdexcept>

#include "hosts/headless/headless_host.h"
#include "platform/program.h"

namespace platform::headless {

// Parses a key script and optional deck, resets the global runtime and installs a host that feeds
// those keys and appends its trace lines to memory. Tests then call game code directly or through
// Run, and read back the trace, screen and speaker events. The runtime and the installed host are
// global, so two sessions must not overlap.
struct Session::Impl {
    std::vector<std::string> trace;
    std::unique_ptr<HeadlessHost> host;
};

Session::Session(std::string_view keyScript) : Session(SessionOptions{std::string(keyScript), {}, {}}) {}

Session::Session(const SessionOptions& options) : impl_(std::make_unique<Impl>()) {
    HeadlessOptions host;
    // Both parses come before any global state is touched, so a throw leaves the current host
    // installed.
    if (std::string error = ParseKeyScript(options.keyScript, host.script); !error.empty())
        throw std::invalid_argument("bad key script: " + error);
    RandomSettings random{options.seed, {}};
    if (!options.deck.empty())
        if (std::string error = ParseDeckList(options.deck, random.deck); !error.empty())
            throw std::invalid_argument("--deck: " + error);
    ResetRuntime();
    ConfigureRandom(random);
    SetExitProc(nullptr);
    host.recordSpeaker = true;
    // Captures the heap-held Impl, whose address stays fixed; trace is declared before host and so
    // outlives it.
    host.traceLine = [impl = impl_.get()](const std::string& line) { impl->trace.push_back(line); };
    impl_->host = std::make_unique<HeadlessHost>(std::move(host));
    SetHost(impl_->host.get());
}

Session::~Session() {
    // Uninstalled before it is destroyed, so the global pointer never dangles.
    SetHost(nullptr);
    impl_->host.reset();
    ResetRuntime();
}

const std::vector<std::string>& Session::Trace() const { return impl_->trace; }

std::vector<std::string> Session::Events() const {
    std::vector<std::string> events;
    events.reserve(impl_->trace.size());
    // "12 bar 0" becomes "bar 0"; without a space, npos + 1 wraps to 0 and the line stays whole.
    for (const auto& line : impl_->trace) events.push_back(line.substr(line.find(' ') + 1));
    return events;
}

double Session::Now() const { return impl_->host->Now(); }

std::vector<std::uint8_t> Session::VisibleScreen() const {
    std::vector<std::uint8_t> indices(ScreenWidth * ScreenHeight);
    RenderVisible(indices);
    return indices;
}

std::uint8_t Session::PixelOnPage(int page, int x, int y) const { return PagePixel(page, x, y); }

const std::vector<std::pair<double, int>>& Session::SpeakerEvents() const {
    return impl_->host->SpeakerEvents();
}

int Session::Run(void (*gameMain)()) {
    int status = RunProgram(gameMain);
    impl_->host->Finish(status);
    return status;
}

std::vector<std::int16_t> Session::Audio() const {
    return RenderSpeaker(impl_->host->SpeakerEvents(), impl_->host->Now());
}

}  // namespace platform::headless
