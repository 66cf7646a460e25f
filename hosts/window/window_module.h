// The window backend is a module of its own: SDL and the fifty-odd libraries
// behind it are loaded only when a window is opened, so a headless run and
// --version start without them.
#pragma once

#include <memory>

#include "platform/host.h"
#include "hosts/window/sdl_host.h"

namespace platform {

// The module's file name, beside the program in the build tree, or in
// lib/zabro next to the bin folder of an installed program.
inline constexpr char WindowModuleName[] = "zabro-window.so";
// What the module offers: CreateHost, by this unmangled name.
inline constexpr char WindowModuleEntry[] = "ZabroCreateWindowHost";
using WindowModuleEntryFunction = Host* (*)(const sdl::Options& options);

// The window host from the module; nullptr after one line on stderr when the
// module cannot be loaded or no window can be opened.
std::unique_ptr<Host> OpenWindowHost(const sdl::Options& options);

}  // namespace platform
