// The visible screen saved as a PNG in the standard EGA colours.
#include <dlfcn.h>
#include <png.h>

#include <cstring>

#include "hosts/headless/headless_host.h"

namespace platform::headless {

namespace {

// libpng (and zlib behind it) is loaded when the first picture is encoded:
// most runs write none, and start quicker without them.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library's file name below");
constexpr const char* PngLibraryName = "libpng16.so.16";

struct PngLibrary {
    decltype(&png_image_write_to_memory) writeToMemory = nullptr;
    decltype(&png_image_free) free = nullptr;
    std::string problem;   // why it could not be loaded
};

const PngLibrary& Png() {
    static const PngLibrary library = [] {
        PngLibrary png;
        void* handle = dlopen(PngLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            png.writeToMemory =
                reinterpret_cast<decltype(&png_image_write_to_memory)>(dlsym(handle, "png_image_write_to_memory"));
            png.free = reinterpret_cast<decltype(&png_image_free)>(dlsym(handle, "png_image_free"));
        }
        if (!png.writeToMemory || !png.free) {
            const char* error = dlerror();
            png.problem = error ? error : std::string(PngLibraryName) + " could not be loaded";
            png.writeToMemory = nullptr, png.free = nullptr;
        }
        return png;
    }();
    return library;
}

}  // namespace

std::string PngProblem() { return Png().problem; }

std::string ScreenshotPng() {
    const PngLibrary& library = Png();
    if (!library.writeToMemory) return {};
    std::vector<std::uint8_t> indices(ScreenWidth * ScreenHeight);
    RenderVisible(indices);
    std::vector<std::uint8_t> rgb(indices.size() * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        std::uint32_t colour = EgaRgb[indices[i] & 15];
        rgb[3 * i] = static_cast<std::uint8_t>(colour >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(colour);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = ScreenWidth;
    image.height = ScreenHeight;
    image.format = PNG_FORMAT_RGB;
    // Room for the largest PNG of this image, so one pass writes it.
    std::string png(PNG_IMAGE_PNG_SIZE_MAX(image), '\0');
    png_alloc_size_t size = png.size();
    if (!library.writeToMemory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) size = 0;
    png.resize(size);
    library.free(&image);
    return png;
}

}  // namespace platform::headless
