// What a page's key pad offers at the game's waiting prompt, and the words
// that say where every token is: read from the game's record and from its own
// account of what the prompt awaits, free of the browser so that they can be
// checked anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pad {

// One button: what it says (UTF-8) and the keys a keyboard would type for it
// (the PC character set's bytes; a 0 and a scan code for a function key).
struct Button {
    std::string label;
    std::string keys;
};

struct Offer {
    std::string kind;              // "any", "draw", "letter", "token", "spaces", "name", "line", "person"
    std::vector<Button> buttons;   // the prompt's keys, in the order they are shown
    bool typing = false;           // a name is typed: the device's own keyboard, through a text field
};

// The keys the prompt now reading a key takes.
Offer OfferedKeys();

// The function keys, always at hand.
const std::vector<Button>& FunctionKeys();

// Where every player's tokens are, a player to a line:
// "Ann: START, START, square 14, HOME."
std::string WhereTokensAre();

// A text of the PC character set as UTF-8.
std::string Utf8FromCp437(std::string_view bytes);

}  // namespace pad
