// The window remembers its size, position and fullscreen state between runs
// in a small INI file in the user's configuration folder. Only the window
// reads and writes it; the game's own options always start as they did.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::sdl {

struct WindowSettings {
    int width = 0, height = 0;      // the windowed size; 0 x 0 when none is known
    std::optional<int> x, y;        // the windowed position, where the desktop told it
    bool fullscreen = false;
    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// $XDG_CONFIG_HOME/zabro/settings.ini, else $HOME/.config/zabro/settings.ini;
// "" when neither names an absolute folder.
std::string SettingsPath();

// The settings in text; nullopt with what is wrong when the text is broken.
std::optional<WindowSettings> ParseSettings(std::string_view text, std::string& problem);
std::string FormatSettings(const WindowSettings& settings);

// Reads the file. A missing file gives the defaults quietly; an unreadable or
// broken one gives the defaults and one line on stderr.
WindowSettings LoadSettings(const std::string& path);
// Writes the file (and its folders) whole, or not at all; false after one
// line on stderr.
bool SaveSettings(const std::string& path, const WindowSettings& settings);

}  // namespace platform::sdl
