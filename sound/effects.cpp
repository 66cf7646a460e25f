// Placeholder until this part is built.
#include "sound/effects.h"

#include <type_traits>

void ToneKeepPace(int, int) {}
void ToneIfSoundOn(int, int) {}
void PauseIfSoundOn(int) {}
void OpponentAutoSelectTones() {}
void SentBackTones(int) {}
void SlideSquareTones(int) {}
void StepSound() {}
void PassOverToken(int, int) {}
