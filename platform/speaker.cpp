// The PC speaker. Changes are stamped with the game clock, not the host's
// present time, so a tone lasts exactly as long as the waits around it.
#include "platform/speaker.h"

#include "platform/host.h"
#include "platform/runtime.h"

namespace {
// The timer cannot divide its clock below about 19 Hz; such a tone is silence.
constexpr int LowestTone = 19;
bool sounding = false;
}  // namespace

void platform::detail::ResetSpeaker() { sounding = false; }

namespace {
// Apart from Sound, which the game calls some ten thousand times a game,
// mostly with nobody listening: that path stays a few instructions.
[[gnu::noinline]] void SoundHeard(int hz) {
    if (platform::HostHearsSpeaker()) platform::CurrentHost().SpeakerOn(hz, platform::GameTime());
    sounding = true;
    if (platform::Tracing()) platform::TraceEvent("tone " + std::to_string(hz));
}
}  // namespace

void Sound(int hz) {
    if (hz < LowestTone) {
        NoSound();
        return;
    }
    if (platform::HostHearsSpeaker() || platform::Tracing()) {
        SoundHeard(hz);
        return;
    }
    sounding = true;
}

void NoSound() {
    if (!sounding) return;
    if (platform::HostHearsSpeaker()) platform::CurrentHost().SpeakerOff(platform::GameTime());
    sounding = false;
    if (platform::Tracing()) platform::TraceEvent("quiet");
}
