// Where the 640 x 350 picture goes in the window, computed in one place.
// An EGA monitor showed the 640 x 350 mode as a 4:3 picture (pixels 35:48),
// so the picture fills a 4:3 rectangle, letterboxed in the window. It is
// first enlarged by whole multiples with nearest neighbour (even pixels),
// then smoothly to the rectangle's size.
#pragma once

#include <algorithm>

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
