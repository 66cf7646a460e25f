// The visible screen saved as a PNG in the standard EGA colours.
#include <png.h>

#include <cstring>

#include "platform/headless/headless_host.h"

namespace platform::headless {

bool WriteScreenshot(const std::string& path) {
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
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace platform::headless
