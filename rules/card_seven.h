// The split seven: one token forward seven, or seven split between two.
#pragma once

void HandleCardSeven();
