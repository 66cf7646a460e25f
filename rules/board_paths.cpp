// Placeholder until this part is built.
#include "rules/board_paths.h"

#include <type_traits>

const PlayerConstants& ConstantsOf(int) { static std::remove_cvref_t<const PlayerConstants&> value{}; return value; }
const Slide* SlideStartingAt(int) { return {}; }
int BoardSquareOfPath(int, int) { return 0; }
void PathPositionFromSquare() {}
