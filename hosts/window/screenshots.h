// PrintScreen in the window: the picture on screen saved twice, as the exact
// 640 x 350 EGA picture and as the 4:3 picture a monitor showed, at twice
// 640 x 480, into the user's pictures folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::sdl {

// `xdg-user-dir PICTURES`, else $HOME/Pictures, else the current folder;
// a missing pictures folder is made.
std::string PicturesFolder();

// The 4:3 picture from 640 x 350 palette indices: columns doubled, rows
// averaged over the stretch each covers, as 0xRRGGBB.
inline constexpr int MonitorWidth = 1280, MonitorHeight = 960;
std::vector<std::uint32_t> MonitorPicture(std::span<const std::uint8_t> indices);

// Saves both pictures; one line on stderr names the files or says why not.
void SaveScreenshots(std::span<const std::uint8_t> indices);

}  // namespace platform::sdl
