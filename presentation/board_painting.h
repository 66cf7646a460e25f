// The board picture painted from the board's pixel geometry: a 369 x 286
// ImageBuffer. The program carries it as painted when it was built.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> PaintBoardPicture();
