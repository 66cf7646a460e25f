// Random numbers. Randomize seeds from the clock (or from --seed); a stacked
// deck (--deck) answers the shuffle that follows a Randomize.
#pragma once

void Randomize();
int Random(int n);       // uniform in 0..n-1; 0 when n <= 0
