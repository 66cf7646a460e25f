// Where the 640 x 350 picture goes in the window, computed in one place.
// An EGA monitor showed the 640 x 350 mode as a 4:3 picture (pixels 35:48),
// so the picture fills a 4:3 rectangle, letterboxed in the window. It is
// first enlarged by whole multiples with nearest neighbour (even pixels),
// then smoothly to the rectangle's size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform::sdl {

inline constexpr int PictureWidth = 640, PictureHeight = 350;
inline constexpr int AspectWidth = 4, AspectHeight = 3;
// The 4:3 picture at scale 1.
inline constexpr int LogicalWidth = 640, LogicalHeight = 480;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle that fits the output, centred.
constexpr Rect FitPicture(int outputWidth, int outputHeight) {
    int w = std::max(outputWidth, 1), h = std::max(outputHeight, 1);
    if (w * AspectHeight > h * AspectWidth) {
        w = std::max(h * AspectWidth / AspectHeight, 1);
    } else {
        h = std::max(w * AspectHeight / AspectWidth, 1);
    }
    return {(std::max(outputWidth, 1) - w) / 2, (std::max(outputHeight, 1) - h) / 2, w, h};
}

struct Multiples {
    int x = 1, y = 1;
    friend constexpr bool operator==(const Multiples&, const Multiples&) = default;
};

// The whole multiples for the nearest-neighbour step: the smallest that
// cover the destination, so the smooth step only shrinks a little and every
// source pixel keeps the same width; limited by the largest texture.
constexpr Multiples UpscaleMultiples(const Rect& destination, int maxTextureWidth,
                                     int maxTextureHeight) {
    auto multiple = [](int size, int source, int maxTexture) {
        int m = (size + source - 1) / source;
        if (maxTexture > 0) m = std::min(m, maxTexture / source);
        return std::max(m, 1);
    };
    return {multiple(destination.w, PictureWidth, maxTextureWidth),
            multiple(destination.h, PictureHeight, maxTextureHeight)};
}

// The smallest part of the picture (two of PictureWidth x PictureHeight
// pixels, row after row) holding every pixel that differs; empty (w == 0)
// when none does.
inline Rect ChangedPart(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    auto row = [](std::span<const std::uint8_t> picture, int y) { return &picture[static_cast<std::size_t>(y) * PictureWidth]; };
    auto differs = [&](int y) { return std::memcmp(row(before, y), row(after, y), PictureWidth) != 0; };
    int top = 0, bottom = PictureHeight - 1;
    while (top < PictureHeight && !differs(top)) ++top;
    if (top == PictureHeight) return {};
    while (!differs(bottom)) --bottom;
    int left = PictureWidth, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t *a = row(before, y), *b = row(after, y);
        for (int x = 0; x < left; ++x)
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        for (int x = PictureWidth - 1; x > right; --x)
            if (a[x] != b[x]) {
                right = x;
                break;
            }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The window pixels that a part of the picture reaches once shown in the
// destination: the part's edges scaled out to whole pixels, and a pixel
// more each side where the smooth step blends it with its neighbours;
// never beyond the destination.
constexpr Rect PartInWindow(const Rect& part, const Rect& destination) {
    auto span = [](int from, int length, int source, int to, int size, int& start, int& extent) {
        const long long first = static_cast<long long>(from) * size / source - 1;
        const long long end = (static_cast<long long>(from + length) * size + source - 1) / source + 1;
        start = to + static_cast<int>(std::max(first, 0LL));
        extent = to + static_cast<int>(std::min(end, static_cast<long long>(size))) - start;
    };
    Rect r;
    span(part.x, part.w, PictureWidth, destination.x, destination.w, r.x, r.w);
    span(part.y, part.h, PictureHeight, destination.y, destination.h, r.y, r.h);
    return r;
}

// Room left for the title bar and the frame of a window.
inline constexpr int WindowFrameAllowance = 48;

// The largest whole multiple of 640 x 480 that fits the usable desktop.
constexpr int DefaultWindowScale(int usableWidth, int usableHeight) {
    int byWidth = usableWidth / LogicalWidth;
    int byHeight = (usableHeight - WindowFrameAllowance) / LogicalHeight;
    return std::max(std::min(byWidth, byHeight), 1);
}

struct Size {
    int w = 0, h = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A window of the wanted size, or, where that would not fit the usable
// desktop with its frame, the largest 4:3 window that does.
constexpr Size FitWindow(Size wanted, int usableWidth, int usableHeight) {
    const int roomHeight = usableHeight - WindowFrameAllowance;
    if (wanted.w <= usableWidth && wanted.h <= roomHeight) return wanted;
    const Rect fit = FitPicture(usableWidth, roomHeight);
    return {std::max(fit.w, LogicalWidth / 2), std::max(fit.h, LogicalHeight / 2)};
}

}  // namespace platform::sdl
