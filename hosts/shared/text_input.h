// Typed text, as a window or a browser delivers it (UTF-8), turned into the
// key presses of the PC character set that the game reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One byte per character that code page 437 has. Control characters are
// dropped (Enter, Esc, Tab and the Ctrl keys come as key events, never as
// text), and so is every character the set lacks, and malformed UTF-8.
std::string KeysFromText(std::string_view utf8);

// One typed character's byte, by the same rule; none for a control
// character or one the set lacks.
std::optional<char> KeyFromCharacter(char32_t c);

}  // namespace platform
