/*
 * Saves the 16-colour picture as two PNG files, one with its own pixels and one stretched to the
 * monitor's shape. SaveScreenshots first settles on a folder, then on a name free for both files,
 * and writes the stretched one only if the exact one succeeded. The outcome is told on standard
 * error; the caller gets no result.
 */
#include "hosts/window/screenshots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host.h"
#include "hosts/window/png_file.h"
#include "hosts/shared/window_geometry.h"

namespace platform::sdl {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Relative and empty paths are refused. mkdir makes only the last level, and its result is ignored
// because the check after it decides, whether the folder was just made or already there.
bool UsableFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (!IsFolder(path)) mkdir(path.c_str(), 0755);
    return IsFolder(path) && access(path.c_str(), W_OK) == 0;
}

// What xdg-user-dir says, or "" when it is not there. It answers $HOME for
// a folder that is not configured, which is no pictures folder.
std::string XdgPicturesFolder() {
    std::FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
    if (!pipe) return {};
    char buffer[4096];
    std::string answer;
    while (std::fgets(buffer, sizeof buffer, pipe)) answer += buffer;
    pclose(pipe);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '/')) answer.pop_back();
    const char* home = std::getenv("HOME");
    if (home && answer == std::string(home)) return {};
    return answer;
}

bool WriteRgbPng(const std::string& path, const std::vector<std::uint32_t>& rgb, int width,
                 int height) {
    std::vector<std::uint8_t> bytes(rgb.size() * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        bytes[3 * i] = static_cast<std::uint8_t>(rgb[i] >> 16);
        bytes[3 * i + 1] = static_cast<std::uint8_t>(rgb[i] >> 8);
        bytes[3 * i + 2] = static_cast<std::uint8_t>(rgb[i]);
    }
    return WritePngFile(path, bytes.data(), width, height, false);
}

// zabro-2026-05-01_20-15-07.png; a second shot in the same second gets -2.
std::string FreeName(const std::string& folder) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string base = folder + "/zabro-" + stamp;
    // The pair shares one number: a name is passed over if either of its two files exists, so
    // neither is overwritten.
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (access((name + ".png").c_str(), F_OK) != 0 && access((name + "-4x3.png").c_str(), F_OK) != 0)
            return name;
    }
}

}  // namespace

std::string PicturesFolder() {
    if (std::string xdg = XdgPicturesFolder(); UsableFolder(xdg)) return xdg;
    if (const char* home = std::getenv("HOME"); home && UsableFolder(std::string(home) + "/Pictures"))
        return std::string(home) + "/Pictures";
    // The last resort is the current folder, taken without checking that it can be written.
    return ".";
}

// Each output row is the average of the source rows it covers, weighted by overlap, and each
// source pixel fills two columns. The indices must hold a whole picture; the size is not checked.
std::vector<std::uint32_t> MonitorPicture(std::span<const std::uint8_t> indices) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(MonitorWidth) * MonitorHeight);
    for (int row = 0; row < MonitorHeight; ++row) {
        // The stretch of source rows this row covers, in 1/MonitorHeight steps.
        const int from = row * PictureHeight, to = (row + 1) * PictureHeight;
        for (int x = 0; x < PictureWidth; ++x) {
            int sum[3] = {};
            for (int source = from / MonitorHeight; source * MonitorHeight < to; ++source) {
                // If 200 rows became 480, output row 2 would cover 400 to 600: source row 0 ends
                // at 480 and weighs 80, row 1 weighs 120. The weights of a row add up to
                // PictureHeight.
                const int weight = std::min(to, (source + 1) * MonitorHeight) -
                                   std::max(from, source * MonitorHeight);
                const std::uint32_t colour =
                    EgaRgb[indices[static_cast<std::size_t>(source) * PictureWidth + x] & 15];
                for (int c = 0; c < 3; ++c) sum[c] += weight * static_cast<int>((colour >> (16 - 8 * c)) & 0xFF);
            }
            std::uint32_t pixel = 0;
            // Adding half the divisor rounds to the nearest value. Since the weights add up to the
            // divisor, a channel cannot exceed 255 and spill into its neighbour.
            for (int c = 0; c < 3; ++c)
                pixel |= static_cast<std::uint32_t>((sum[c] + PictureHeight / 2) / PictureHeight) << (16 - 8 * c);
            std::uint32_t* target = &out[static_cast<std::size_t>(row) * MonitorWidth + 2 * x];
            target[0] = target[1] = pixel;
        }
    }
    return out;
}

void SaveScreenshots(std::span<const std::uint8_t> indices) {
    std::vector<std::uint32_t> exact(indices.size());
    // The mask keeps the index within the 16 colours, as in MonitorPicture, so both files show the
    // same ones.
    for (std::size_t i = 0; i < indices.size(); ++i) exact[i] = EgaRgb[indices[i] & 15];
    const std::string name = FreeName(PicturesFolder());
    const std::string first = name + ".png", second = name + "-4x3.png";
    if (WriteRgbPng(first, exact, PictureWidth, PictureHeight) &&
        WriteRgbPng(second, MonitorPicture(indices), MonitorWidth, MonitorHeight)) {
        std::fprintf(stderr, "zabro: screenshot saved as %s and %s\n", ShownPath(first).c_str(),
                     ShownPath(second).c_str());
    } else {
        std::fprintf(stderr, "zabro: cannot save a screenshot in %s: %s\n",
                     ShownPath(name.substr(0, name.rfind('/'))).c_str(), std::strerror(errno));
    }
}

}  // namespace platform::sdl
