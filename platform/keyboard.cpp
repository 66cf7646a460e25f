// The keyboard: key presses queue up as the backend delivers them; an
// extended key is read as 0 and then its scan code, as the game expects.
#include "platform/keyboard.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/key_supplier.h"
#include "platform/runtime.h"

namespace {

// The scan code still to be read after the 0 of an extended key.
std::optional<std::uint8_t> pendingScan;

// Whether the game has found the keyboard empty (or emptied it) since it last
// read a key: a key read while this is false was typed ahead.
bool lookedAtEmptyKeyboard = true;
std::function<void(const platform::KeyRead&)> keyReadHook;

void TraceKey(const char* kind, platform::KeyEvent key) {
    if (!platform::Tracing()) return;
    std::string line = kind;
    line += ' ';
    line += std::to_string(static_cast<unsigned char>(key.ch));
    if (key.ch == 0) line += ' ' + std::to_string(key.scan);
    platform::TraceEvent(line);
}

// Takes the next key off the queue; the caller made sure there is one.
platform::KeyEvent TakeKey(const char* traceKind) {
    auto& keys = platform::Keys();
    platform::KeyEvent key = keys.front();
    keys.pop_front();
    TraceKey(traceKind, key);
    return key;
}

void NoteEmpty() {
    if (platform::Keys().empty()) lookedAtEmptyKeyboard = true;
}

platform::KeySupplier supplier;

// The line ReadLine is reading, as far as it has come.
std::string lineBeingRead;

// Asks the supplier for a key while the queue is empty; true when the queue
// has a key now (the supplier's, or a person's typed during the pause).
bool SupplyKey() {
    if (!supplier.next || platform::CurrentHost().KeysAreRecorded()) return false;
    std::optional<platform::SuppliedKey> supplied = supplier.next();
    if (!supplied) return false;
    platform::Host& host = platform::CurrentHost();
    if (supplied->pauseMs > 0) {
        // The window stays served: a person's function key is read first.
        const double due = host.Now() + supplied->pauseMs;
        for (;;) {
            host.PollEvents();
            if (!platform::Keys().empty()) return true;
            const double now = host.Now();
            if (now >= due) break;
            host.SleepUntil(now + 20 < due ? now + 20 : due);
        }
    }
    platform::Keys().push_back(supplied->key);
    if (supplier.typed) supplier.typed(supplied->key);
    return true;
}

}  // namespace

void platform::detail::ResetKeyboard() {
    pendingScan.reset();
    lookedAtEmptyKeyboard = true;
    lineBeingRead.clear();
}

void platform::SetKeyReadHook(std::function<void(const KeyRead&)> hook) { keyReadHook = std::move(hook); }

void platform::detail::NoteKeyRead(const KeyRead& read) {
    if (keyReadHook) keyReadHook(read);
}

void platform::SetKeySupplier(KeySupplier next) { supplier = std::move(next); }

bool KeyPressed() {
    platform::CurrentHost().PollEvents();
    if (!pendingScan) NoteEmpty();
    return pendingScan.has_value() || !platform::Keys().empty();
}

void WaitForKey() {
    if (pendingScan) return;
    NoteEmpty();
    // A recorded key is read where the supplier might have typed one: it
    // follows the game at every wait, however the record's keys arrive.
    if (supplier.follow && platform::CurrentHost().KeysAreRecorded()) supplier.follow();
    while (platform::Keys().empty())
        if (!SupplyKey()) platform::CurrentHost().WaitForKeyEvent();
}

char ReadKey() {
    if (pendingScan) {
        char scan = static_cast<char>(*pendingScan);
        pendingScan.reset();
        return scan;
    }
    WaitForKey();
    platform::KeyEvent key = TakeKey("key");
    if (key.ch == 0) pendingScan = key.scan;
    platform::detail::NoteKeyRead({key, !lookedAtEmptyKeyboard, false});
    lookedAtEmptyKeyboard = false;
    platform::CurrentHost().KeyWasRead();
    return key.ch;
}

char ReadKeyPress() {
    const char key = ReadKey();
    if (key == 0) ReadKey();
    return key;
}

void DiscardKeys() {
    // The second half of an extended key whose 0 was read goes too.
    pendingScan.reset();
    platform::CurrentHost().PollEvents();
    while (!platform::Keys().empty()) {
        TakeKey("discard");
        platform::CurrentHost().KeyWasRead();
    }
    lookedAtEmptyKeyboard = true;
}

std::string_view LineBeingRead() { return lineBeingRead; }

std::string ReadLine(int maxLength) {
    std::string& line = lineBeingRead;
    line.clear();
    for (;;) {
        char c = ReadKey();
        if (c == KeyEnter) break;
        if (c == 0) {
            ReadKey();  // an extended key has no place in a line
        } else if (c == KeyBackspace) {
            if (!line.empty()) {
                line.pop_back();
                int x = WhereX() - 1, y = WhereY();
                if (x >= 1) {   // blank the cell of the character taken back
                    GotoXY(x, y);
                    WriteChar(' ');
                    GotoXY(x, y);
                }
            }
        } else if (static_cast<unsigned char>(c) >= ' ' &&
                   static_cast<int>(line.size()) < maxLength) {
            line += c;
            WriteChar(c);
        }
    }
    std::string read;
    read.swap(line);
    return read;
}
