// The browser backend: the game on a page's canvas with Web Audio, keys from
// the page and the browser's clock. Only this folder sees the browser.
#pragma once

#include "platform/host.h"

namespace platform::web {

// The page's one host; it lives as long as the page, so that the closing
// screen can still be drawn again when the page changes size.
Host& PageHost();

}  // namespace platform::web
