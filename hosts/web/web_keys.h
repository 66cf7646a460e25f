// What a browser key event means to the game, in one place and free of the
// browser, so that it can be checked anywhere. keydown brings the keys that
// type no text (named by the event's key, which already resolves the keypad
// by Num Lock and the layout); keypress brings the characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "hosts/shared/text_input.h"
#include "platform/host.h"

namespace platform::web {

struct DomKeyDown {
    std::string_view key;   // KeyboardEvent.key: "Enter", "F1", "a", "Dead", ...
    std::string_view code;  // KeyboardEvent.code: the physical key, "Pause", "KeyA", ...
    bool ctrl = false, alt = false, meta = false;
};

enum class KeyAction {
    PassOn,            // not the game's: the browser's, or the character that keypress brings
    Queue,             // a key for the game; the browser must not act on it
    Break,             // Ctrl-Break
    ToggleFullscreen,  // Alt+Enter
};

struct KeyMeaning {
    KeyAction action = KeyAction::PassOn;
    KeyEvent event{};
};

namespace keys_detail {

struct NamedKey {
    std::string_view key;
    char ch;
    std::uint8_t scan;
};
// The DOS codes of the keys that type no text.
inline constexpr NamedKey NamedKeys[] = {
    {"Enter", 13, 0},     {"Escape", 27, 0},    {"Backspace", 8, 0},  {"Tab", 9, 0},
    {"F1", 0, 59},        {"F2", 0, 60},        {"F3", 0, 61},        {"F4", 0, 62},
    {"F5", 0, 63},        {"F6", 0, 64},        {"F7", 0, 65},        {"F8", 0, 66},
    {"F9", 0, 67},        {"F10", 0, 68},
    {"Home", 0, 71},      {"ArrowUp", 0, 72},   {"PageUp", 0, 73},    {"ArrowLeft", 0, 75},
    {"ArrowRight", 0, 77}, {"End", 0, 79},      {"ArrowDown", 0, 80}, {"PageDown", 0, 81},
    {"Insert", 0, 82},    {"Delete", 0, 83},
};

constexpr bool IsLetter(std::string_view key) {
    return key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
}

}  // namespace keys_detail

// Pause with Ctrl is Break on a PC keyboard; keyboards without Pause have
// Ctrl+Scroll Lock. Some systems name Ctrl+Pause "Cancel".
constexpr bool IsCtrlBreak(const DomKeyDown& down) {
    return down.ctrl && (down.key == "Pause" || down.key == "Cancel" || down.key == "ScrollLock" ||
                         down.code == "Pause");
}

constexpr KeyMeaning InterpretKeyDown(const DomKeyDown& down) {
    using namespace keys_detail;
    if (down.alt && !down.ctrl && down.key == "Enter") return {KeyAction::ToggleFullscreen, {}};
    if (IsCtrlBreak(down)) return {KeyAction::Break, {}};
    // Alt and Meta combinations belong to the browser and the desktop; Ctrl
    // with Alt is AltGr on some systems and types a character.
    if (down.meta || down.alt) return {};
    // Ctrl and a letter types its control code, as on DOS (Ctrl-C is 3).
    if (down.ctrl) {
        if (!IsLetter(down.key)) return {};
        char letter = static_cast<char>(down.key[0] | 0x20);
        return {KeyAction::Queue, {static_cast<char>(letter - 'a' + 1), 0}};
    }
    for (const NamedKey& named : NamedKeys)
        if (named.key == down.key) return {KeyAction::Queue, {named.ch, named.scan}};
    return {};
}

// A typed character: its byte in the PC character set, as the window types
// it (é is 130); a character the set lacks has no key of its own.
inline std::optional<KeyEvent> InterpretCharacter(std::uint32_t codePoint) {
    std::optional<char> key = KeyFromCharacter(static_cast<char32_t>(codePoint));
    if (!key) return std::nullopt;
    return KeyEvent{*key, 0};
}

}  // namespace platform::web
