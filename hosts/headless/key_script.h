// The key script of a headless run: every character is a key press, with
// {Name} for the keys that have no character and {ahead} for a key typed
// ahead.
#pragma once

#include <cstdint>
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
    // Reads on without keeping the keys, up to about `bytes` further bytes
    // (all of the rest by default), adding the keys passed to `counted`;
    // what Read would say of them.
    std::string Check(std::size_t* counted = nullptr, std::size_t bytes = SIZE_MAX);
    // How far the text has been read.
    std::size_t Position() const { return i_; }
    // The end of the last whole key read (with what follows it up to the
    // next key): all before it stands whatever comes after.
    std::size_t WholeEnd() const { return wholeEnd_; }
    // After a mistake: true when it is only that the text stops inside a key
    // (a '{' never closed, {ahead} with no key after it, a character's bytes
    // cut off), a few bytes on one line after the last whole key, as a file
    // cut off while being written leaves it.
    bool EndsInsideAKey() const { return endsInsideAKey_; }

private:
    template <class Sink>
    std::string Scan(Sink& sink, std::size_t end);
    void Failed(bool cutOff);

    std::string_view text_;
    std::size_t i_ = 0;
    std::size_t wholeEnd_ = 0;
    bool ahead_ = false;   // an {ahead} waiting for its key
    bool endsInsideAKey_ = false;
};

// A key script may hold up to 64 MiB: anything larger is a mistake (or
// /dev/zero), not a game.
inline constexpr std::size_t LargestKeyScript = std::size_t{64} << 20;
inline constexpr std::string_view ScriptTooLarge = "is larger than 64 MiB";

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
    // file cannot be mapped (a pipe, say), and nothing changes. `whole`:
    // read in at once, for a text read through before it is used; else
    // brought in as it is read, and let go of behind the reader (Forget).
    bool Map(int fd, std::size_t size, bool whole = true);
    std::string_view View() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(held_); }
    // Keeps only the first `size` bytes.
    void Shorten(std::size_t size);
    // The text before `position` will not be read again soon: a mapped file
    // lets go of its memory there (it is read from the file again if needed).
    void Forget(std::size_t position) const;

private:
    void Unmap();

    std::string held_;
    const char* mapped_ = nullptr;
    std::size_t size_ = 0;          // the mapped text's length
    std::size_t mappedSize_ = 0;
    mutable std::size_t forgotten_ = 0;   // mapped bytes let go of so far
};

// Reads a script's file (standard input for "-") of up to LargestKeyScript
// bytes: a regular file is mapped (see ScriptText::Map), anything else read
// to its end. Returns "" or what is wrong ("is larger than 64 MiB", or the
// system's reason it cannot be read, errno set).
std::string ReadScriptFile(const std::string& path, ScriptText& script, bool whole = true);
// The same for a file already open (which stays open).
std::string ReadScriptFrom(int fd, ScriptText& script, bool whole = true);

// One key as a script writes it ("{ahead}{Esc}", "a", "{{"); "" for an
// extended key the script has no name for.
std::string FormatScriptKey(const ScriptKey& key);

}  // namespace platform::headless
