// Placeholder until the host layer is built.
#include "platform/host.h"

#include <ctime>

namespace platform {
namespace {
Host* currentHost = nullptr;
std::deque<KeyEvent> keys;
}  // namespace

void Host::RealTimeOfDay(int& h, int& m, int& s, int& hund) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    h = local.tm_hour;
    m = local.tm_min;
    s = local.tm_sec;
    hund = 0;
}
void SetHost(Host* host) { currentHost = host; }
Host& CurrentHost() { return *currentHost; }
std::deque<KeyEvent>& Keys() { return keys; }
void Break() { throw ProgramEnd{0}; }
void SetTraceSink(std::function<void(double, const std::string&)>) {}
void TraceEvent(const std::string&) {}
bool Tracing() { return false; }
std::string TraceString(std::string_view bytes) { return std::string(bytes); }
}  // namespace platform
