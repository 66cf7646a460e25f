// Makes the memory a headless run is about to use ready in one go.
#pragma once

namespace platform::headless {

// Maps in the program's zero-initialised statics (the display's pages) and
// a heap large enough for a whole game, before the game touches them: a
// larger one when the run writes outputs (the sound's samples, the trace).
void WarmMemory(bool outputs);

}  // namespace platform::headless
