// Placeholder until this part is built.
#include "frontend/exit_screen.h"

#include <type_traits>

void ExitScreen() {}
