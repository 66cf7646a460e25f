// The page's key pad and what it tells assistive technology: at each wait
// for a key the page hears which keys the prompt takes and what the game has
// written since the last key, and its buttons type through the page's host.
#pragma once

namespace pad {

// Hooks the pad to the page's host and to the game's writing; once, before
// the game starts.
void InstallOnPage();

}  // namespace pad
