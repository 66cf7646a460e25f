// The game clock. Every wait ends a fixed time after the previous deadline,
// not after "now", so the work done between waits does not stretch the
// music; only when the game fell well behind (a key wait) does it start
// again from the host's present time.
#include "platform/clock.h"

#include "platform/host.h"
#include "platform/runtime.h"

namespace {
// Lateness tolerated before the deadline catches up with the host's clock.
constexpr double CatchUpAfterMs = 25;
double deadline = 0;
}  // namespace

double platform::GameTime() {
    double now = CurrentHost().Now();
    if (now - deadline > CatchUpAfterMs) deadline = now;
    return deadline;
}

void platform::detail::ResetClock() { deadline = 0; }

void Delay(int ms) {
    if (ms <= 0) return;
    deadline = platform::GameTime() + ms;
    platform::CurrentHost().SleepUntil(deadline);
}

void GetTime(int& hour, int& minute, int& second, int& hundredths) {
    platform::CurrentHost().RealTimeOfDay(hour, minute, second, hundredths);
}
