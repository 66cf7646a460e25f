// Writes the game's icon as PNGs for the desktop's icon theme:
//   zabro_icongen FOLDER SIZE...  ->  FOLDER/<SIZE>x<SIZE>/apps/zabro.png
// The picture is the window's own icon, drawn at each size.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/window/icon_art.h"
#include "hosts/window/png_file.h"

namespace {

bool WriteIcon(const std::string& path, int size) {
    std::vector<std::uint8_t> rgba;
    // Each pixel is one 32-bit word. Its bytes are taken from bits 16, 8, 0 and then 24, so
    // 0x80102030 goes out as 10 20 30 80 whatever the machine's byte order.
    for (std::uint32_t pixel : platform::sdl::DrawIcon(size))
        for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<std::uint8_t>(pixel >> shift));
    return platform::sdl::WritePngFile(path, rgba.data(), size, size, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zabro_icongen FOLDER SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for text that is no number, so the range refuses that too.
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "zabro_icongen: bad size '%s'\n", argv[i]);
            return 2;
        }
        std::string folder = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i];
        // mkdir makes one level at a time, hence the order from the outside in. Its result is not
        // looked at, since a folder left by an earlier run is no error.
        for (const std::string& f : {std::string(argv[1]), folder, folder + "/apps"}) mkdir(f.c_str(), 0755);
        const std::string path = folder + "/apps/zabro.png";
        if (!WriteIcon(path, size)) {
            std::fprintf(stderr, "zabro_icongen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
