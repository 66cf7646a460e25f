// The visible screen saved as a PNG in the standard EGA colours.
#include <png.h>

#include <cstring>

#include "platform/headless/headless_host.h"

namespace platform::headless {

std::string ScreenshotPng() {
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
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) size = 0;
    png.resize(size);
    png_image_free(&image);
    return png;
}

}  // namespace platform::headless
