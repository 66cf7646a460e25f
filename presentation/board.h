// The board picture, the screen place of every square, the saved square
// pictures and the board snapshot.
#pragma once

#include <cstdint>
#include <span>

// The stored board picture: a 369 x 286 ImageBuffer of 53,772 bytes.
std::span<const std::uint8_t> StoredBoardPicture();

void LocateSquare();             // (currentPlayer, currentToken, stepIndex) -> squareX, squareY
void CaptureSquareBackgrounds();
void SaveBoardSnapshot();
void RestoreBoardSnapshot();
