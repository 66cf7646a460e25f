// The ten: one token forward ten or one back.
#pragma once

void HandleCardTen();
