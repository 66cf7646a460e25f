// Placeholder until this part is built.
#include "frontend/setup.h"

#include <type_traits>

void RunSetup() {}
void DrawFrame(int, int, int, int) {}
