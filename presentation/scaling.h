// Design units to pixels.
#pragma once

#include <cstdint>

std::int16_t ScaleX(std::int16_t a);
std::int16_t ScaleY(std::int16_t a);
