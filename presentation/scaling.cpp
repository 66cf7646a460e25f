// Design units to pixels. The game's coordinates are written for a space
// 320 units wide; these two turn them into pixels of whatever screen the
// driver gave us, at the moment of drawing.
#include "presentation/scaling.h"

#include "platform/graphics.h"
#include "rules/game_state.h"

std::int16_t ScaleX(std::int16_t a) {
    const int factor = GetMaxX() / 319;
    return static_cast<std::int16_t>(a * factor);
}

std::int16_t ScaleY(std::int16_t a) {
    std::int16_t value = a;
    if (GetMaxY() >= 200) value = static_cast<std::int16_t>(value * 2);
    if (game.graphDriver == CGA) return value;   // the CGA modes take no aspect step
    int xasp = 0, yasp = 0;
    GetAspectRatio(xasp, yasp);
    // 32-bit product, then truncated back to a 16-bit pixel coordinate.
    const std::int32_t scaled = static_cast<std::int32_t>(value) * xasp / yasp;
    return static_cast<std::int16_t>(scaled);
}
