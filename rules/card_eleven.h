// The eleven: forward eleven, or an exchange with an opponent's token.
#pragma once

void HandleCardEleven();
