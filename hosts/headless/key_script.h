// The key script of a headless run: every character is a key press, with
// {Name} for the keys that have no character and {ahead} for a key typed
// ahead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace platform::headless {

struct ScriptKey {
    KeyEvent key;
    bool ahead = false;      // pressed right after the previous key was read
    bool isBreak = false;    // Ctrl-Break instead of a key
};

// Parses a UTF-8 key script into keys; returns what is wrong, or "" when good.
// {# ...} is a remark and no key.
std::string ParseKeyScript(std::string_view text, std::vector<ScriptKey>& keys);
// What ParseKeyScript would say of the script, without keeping its keys.
std::string CheckKeyScript(std::string_view text);

// Takes a script's keys a few at a time, for a script far longer than the
// game it plays (the text must outlive the reader).
class KeyScriptReader {
public:
    explicit KeyScriptReader(std::string_view text);
    // Appends up to `most` keys; returns what is wrong, or "". After a
    // mistake the reader is done.
    std::string Read(std::vector<ScriptKey>& keys, std::size_t most);
    bool Done() const { return i_ >= text_.size(); }
    // Reads the rest without keeping it; what Read would say of it.
    std::string Check();

private:
    template <class Sink>
    std::string Scan(Sink& sink);

    std::string_view text_;
    std::size_t i_ = 0;
    bool ahead_ = false;   // an {ahead} waiting for its key
};
// A key script's text as a run is given it: a file mapped into memory, so
// that a long script is neither copied nor brought into fresh memory, or a
// text held here. A copy holds the text itself.
class ScriptText {
public:
    ScriptText() = default;
    explicit ScriptText(std::string text) : held_(std::move(text)) {}
    ScriptText(ScriptText&& other) noexcept { *this = std::move(other); }
    ScriptText& operator=(ScriptText&& other) noexcept;
    ScriptText(const ScriptText& other) : held_(other.View()) {}
    ScriptText& operator=(const ScriptText& other) { return *this = ScriptText(other); }
    ~ScriptText() { Unmap(); }

    // The first `size` bytes of the open file fd, mapped; false when the
    // file cannot be mapped (a pipe, say), and nothing changes.
    bool Map(int fd, std::size_t size);
    std::string_view View() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(held_); }

private:
    void Unmap();

    std::string held_;
    const char* mapped_ = nullptr;
    std::size_t size_ = 0;
};

// One key as a script writes it ("{ahead}{Esc}", "a", "{{"); "" for an
// extended key the script has no name for.
std::string FormatScriptKey(const ScriptKey& key);

}  // namespace platform::headless
