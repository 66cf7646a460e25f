// Finds the window module by the program's own location (never by the
// current folder or the environment, so nothing else is loaded in its place)
// and asks it for a window.
#include "hosts/window/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
    std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

void* LoadModule(std::string& error) {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        error = "cannot tell where the program is";
        return nullptr;
    }
    for (const std::string& place : {folder, folder + "../lib/zabro/", folder + "../lib/games/zabro/"}) {
        const std::string path = place + WindowModuleName;
        if (access(path.c_str(), F_OK) != 0) continue;
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        error = dlerror();
        return nullptr;
    }
    error = std::string(WindowModuleName) + " is not installed beside the program";
    return nullptr;
}

}  // namespace

std::unique_ptr<Host> OpenWindowHost(const sdl::Options& options) {
    static void* module = nullptr;   // kept loaded: the host's code lives there
    std::string error;
    if (!module) module = LoadModule(error);
    auto create = module ? reinterpret_cast<WindowModuleEntryFunction>(dlsym(module, WindowModuleEntry)) : nullptr;
    if (!create) {
        if (module) error = dlerror();
        std::fprintf(stderr, "zabro: cannot open a window: %s\n", error.c_str());
        return nullptr;
    }
    return std::unique_ptr<Host>(create(options));
}

}  // namespace platform
