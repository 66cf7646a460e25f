// The PC speaker: a square wave of a whole frequency, until stopped.
#pragma once

void Sound(int hz);      // below 19 Hz gives no tone
void NoSound();
