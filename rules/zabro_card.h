// The ZABRO card: a token out of START bumps an opponent's token.
#pragma once

void HandleZabroCard();
