// Placeholder until the speaker is built.
#include "platform/speaker.h"

void Sound(int) {}
void NoSound() {}
