// The one name the program looks up in the window module.
#include "hosts/window/sdl_host.h"
#include "hosts/window/window_module.h"

extern "C" [[gnu::visibility("default")]] platform::Host* ZabroCreateWindowHost(
    const platform::sdl::Options& options) {
    static_assert(std::is_same_v<decltype(&ZabroCreateWindowHost), platform::WindowModuleEntryFunction>);
    return platform::sdl::CreateHost(options).release();
}
