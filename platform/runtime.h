// The run-time pieces' own state, forgotten together by ResetRuntime.
#pragma once

#include "platform/host.h"

namespace platform::detail {
// Passes a key read (or a Ctrl-Break) to the hook, if one is set.
void NoteKeyRead(const KeyRead& read);
void ResetKeyboard();
void ResetClock();
void ResetSpeaker();
void ResetRandom();
}  // namespace platform::detail
