// The page's keys mean what the window's keys mean: named keys and Ctrl
// letters are the game's (and kept from the browser, so F5 does not reload
// and Backspace does not leave), characters are left to keypress, and the
// browser keeps its own combinations.
#include <gtest/gtest.h>

#include "hosts/web/web_keys.h"

namespace {

using platform::web::DomKeyDown;
using platform::web::InterpretCharacter;
using platform::web::InterpretKeyDown;
using platform::web::KeyAction;

struct KeyDownCase {
    const char* what;
    DomKeyDown down;
    KeyAction action;
    char ch = 0;
    int scan = 0;
};

TEST(WebKeys, KeyDownMeansWhatTheWindowsKeyMeans) {
    const KeyDownCase cases[] = {
        {"Enter", {"Enter", "Enter"}, KeyAction::Queue, 13},
        {"keypad Enter", {"Enter", "NumpadEnter"}, KeyAction::Queue, 13},
        {"Escape", {"Escape", "Escape"}, KeyAction::Queue, 27},
        {"Backspace", {"Backspace", "Backspace"}, KeyAction::Queue, 8},
        {"F1", {"F1", "F1"}, KeyAction::Queue, 0, 59},
        {"F5 (the rules, not a reload)", {"F5", "F5"}, KeyAction::Queue, 0, 63},
        {"F10", {"F10", "F10"}, KeyAction::Queue, 0, 68},
        {"Up", {"ArrowUp", "ArrowUp"}, KeyAction::Queue, 0, 72},
        {"keypad 7 without Num Lock", {"Home", "Numpad7"}, KeyAction::Queue, 0, 71},
        {"Delete", {"Delete", "Delete"}, KeyAction::Queue, 0, 83},
        {"a letter comes by keypress", {"a", "KeyA"}, KeyAction::PassOn},
        {"a keypad digit with Num Lock comes by keypress", {"7", "Numpad7"}, KeyAction::PassOn},
        {"a dead key", {"Dead", "BracketLeft"}, KeyAction::PassOn},
        {"F11 stays the browser's", {"F11", "F11"}, KeyAction::PassOn},
        {"Ctrl-C", {"c", "KeyC", true}, KeyAction::Queue, 3},
        {"Ctrl-Shift-Z", {"Z", "KeyZ", true}, KeyAction::Queue, 26},
        {"Ctrl and a digit", {"1", "Digit1", true}, KeyAction::PassOn},
        {"Alt+Enter", {"Enter", "Enter", false, true}, KeyAction::ToggleFullscreen},
        {"AltGr (Ctrl+Alt) types a character", {"@", "KeyQ", true, true}, KeyAction::PassOn},
        {"Alt and a letter", {"x", "KeyX", false, true}, KeyAction::PassOn},
        {"Meta and a letter", {"c", "KeyC", false, false, true}, KeyAction::PassOn},
        {"Ctrl+Pause", {"Pause", "Pause", true}, KeyAction::Break},
        {"Ctrl+Pause named Cancel", {"Cancel", "Pause", true}, KeyAction::Break},
        {"Ctrl+Scroll Lock", {"ScrollLock", "ScrollLock", true}, KeyAction::Break},
        {"Pause alone", {"Pause", "Pause"}, KeyAction::PassOn},
    };
    for (const KeyDownCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto meaning = InterpretKeyDown(c.down);
        EXPECT_EQ(meaning.action, c.action);
        if (c.action == KeyAction::Queue) {
            EXPECT_EQ(meaning.event.ch, c.ch);
            EXPECT_EQ(meaning.event.scan, c.scan);
        }
    }
}

// The PC character set's bytes, as the window types them: "Zoé" keeps its é.
TEST(WebKeys, TypedCharactersAreThePcCharacterSetsBytes) {
    const std::pair<std::uint32_t, int> cases[] = {
        {'x', 'x'}, {' ', ' '}, {0xE9, 130}, {0xC9, 144}, {0xFF, 152}, {0xF1, 164},
        {0, -1}, {1, -1}, {0x7F, -1}, {0x100, -1}, {0x20AC, -1},   // € is not in the set
    };
    for (auto [codePoint, byte] : cases) {
        SCOPED_TRACE(codePoint);
        auto key = InterpretCharacter(codePoint);
        ASSERT_EQ(key.has_value(), byte >= 0);
        if (key) {
            EXPECT_EQ(static_cast<unsigned char>(key->ch), byte);
            EXPECT_EQ(key->scan, 0);
        }
    }
}

}  // namespace
