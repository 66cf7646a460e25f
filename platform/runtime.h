// The run-time pieces' own state, forgotten together by ResetRuntime.
#pragma once

namespace platform::detail {
void ResetKeyboard();
void ResetClock();
void ResetSpeaker();
void ResetRandom();
}  // namespace platform::detail
