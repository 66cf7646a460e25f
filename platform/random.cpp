// Placeholder until the random source is built.
#include "platform/random.h"

#include <cstdlib>

void Randomize() {}
int Random(int n) { return n <= 0 ? 0 : std::rand() % n; }
