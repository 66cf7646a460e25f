// Placeholder until this part is built.
#include "presentation/board.h"

#include <type_traits>

std::span<const std::uint8_t> StoredBoardPicture() { return {}; }
void LocateSquare() {}
void CaptureSquareBackgrounds() {}
void SaveBoardSnapshot() {}
void RestoreBoardSnapshot() {}
