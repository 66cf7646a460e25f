// Placeholder until this part is built.
#include "presentation/scaling.h"

#include <type_traits>

std::int16_t ScaleX(std::int16_t) { return 0; }
std::int16_t ScaleY(std::int16_t) { return 0; }
