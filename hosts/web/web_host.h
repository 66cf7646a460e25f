// The browser backend: the game on a page's canvas with Web Audio, keys from
// the page and the browser's clock. Only this folder sees the browser.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace platform::web {

// The page's one host; it lives as long as the page, so that the closing
// screen can still be drawn again when the page changes size.
Host& PageHost();

// Called as each wait for a key begins, before the page hears of it: the
// program tells the page what the wait takes. nullptr for none.
void SetKeyWaitObserver(void (*observer)());

// Keys from the page's own controls, as a keyboard would type them: bytes of
// the PC character set, a 0 and its scan code for a key that types none.
void QueuePageKeys(std::string_view keys);

}  // namespace platform::web
