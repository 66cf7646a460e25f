// The stored board picture, painted when the program is built (see
// board_painting.cpp and tools/boardgen) and carried as data: a run neither
// paints it nor holds a copy of its own.
#include <cstddef>
#include <cstdint>

#include "presentation/board.h"

extern const std::uint8_t BoardPictureBytes[];
extern const std::size_t BoardPictureSize;

std::span<const std::uint8_t> StoredBoardPicture() { return {BoardPictureBytes, BoardPictureSize}; }
