// The game's tones. Rule A keeps the pacing with the sound off (only the
// tone is skipped); rule B skips the whole figure, its pauses included.
#pragma once

void ToneKeepPace(int hz, int ms);     // rule A: tone (if soundOn), wait, stop
void ToneIfSoundOn(int hz, int ms);    // rule B: tone, wait, stop; nothing when off
void PauseIfSoundOn(int ms);           // rule B silence
void OpponentAutoSelectTones();        // 450 Hz 40 ms then 500 Hz 50 ms, rule B
void SentBackTones(int groups);        // the back-to-START figure, rule B, with its 1500 ms
void SlideSquareTones(int k);          // one square of a slide: sweeps, stop, 300 ms; rule A
void StepSound();
void PassOverToken(int player, int token);   // redraws that token at (squareX, squareY), buzzes
