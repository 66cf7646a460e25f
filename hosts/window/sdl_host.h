// The window backend: the game in a resizable window with sound, keys from
// the keyboard and a real-time clock. Only this folder sees SDL.
#pragma once

#include <memory>

#include "platform/host.h"

namespace platform::sdl {

struct Options {
    bool fullscreen = false;
    int scale = 0;  // the window as this many times 640 x 480; 0 = choose from the desktop
};

// nullptr after one clear line on stderr when no display can be opened.
// Without an audio device the game plays silent after one line on stderr.
std::unique_ptr<platform::Host> CreateHost(const Options& options);

}  // namespace platform::sdl
