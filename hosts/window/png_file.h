// One PNG file from 8-bit RGB or RGBA pixels, rows top to bottom, with
// libpng's simple interface; for the screenshots and the icon generator.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace platform::sdl {

inline bool WritePngFile(const std::string& path, const std::uint8_t* pixels, int width,
                         int height, bool withAlpha) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace platform::sdl
