// The keyboard: key presses queue up as the backend delivers them; an
// extended key is read as 0 and then its scan code, as the game expects.
#include "platform/keyboard.h"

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

platform::KeySupplier supplier;

// Asks the supplier for a key while the queue is empty; true when the queue
// has a key now (the supplier's, or a person's typed during the pause).
bool SupplyKey() {
    if (!supplier.next) return false;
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

void platform::SetKeySupplier(KeySupplier next) { supplier = std::move(next); }

void platform::detail::ResetKeyboard() { pendingScan.reset(); }

bool KeyPressed() {
    platform::CurrentHost().PollEvents();
    return pendingScan.has_value() || !platform::Keys().empty();
}

void WaitForKey() {
    if (pendingScan) return;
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
    platform::CurrentHost().KeyWasRead();
    return key.ch;
}

void DiscardKeys() {
    // The second half of an extended key whose 0 was read goes too.
    pendingScan.reset();
    platform::CurrentHost().PollEvents();
    while (!platform::Keys().empty()) {
        TakeKey("discard");
        platform::CurrentHost().KeyWasRead();
    }
}

std::string ReadLine(int maxLength) {
    std::string line;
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
    return line;
}
