// Placeholder until the surface is built.
#include "platform/host.h"

namespace platform {
void RenderVisible(std::span<std::uint8_t> indices) {
    for (auto& i : indices) i = 0;
}
std::uint64_t ScreenVersion() { return 0; }
bool InGraphicsMode() { return false; }
std::uint8_t PagePixel(int, int, int) { return 0; }
std::vector<std::string> TextScreenLines() { return {}; }
}  // namespace platform
