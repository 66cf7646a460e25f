// The game's tones. Rule A keeps the pacing with the sound off, so a dialog
// holds the game just as long either way; rule B drops the whole figure, so
// moves and bumps take no time at all when the sound is off.
#include "sound/effects.h"

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/speaker.h"
#include "rules/game_state.h"

namespace {

bool SoundIsOn() { return game.soundOn == 1; }

}  // namespace

void ToneKeepPace(int hz, int ms) {
    if (SoundIsOn()) Sound(hz);
    Delay(ms);
    NoSound();
}

void ToneIfSoundOn(int hz, int ms) {
    if (!SoundIsOn()) return;
    Sound(hz);
    Delay(ms);
    NoSound();
}

void PauseIfSoundOn(int ms) {
    if (SoundIsOn()) Delay(ms);
}

void OpponentAutoSelectTones() {
    if (!SoundIsOn()) return;
    // One chirp: the pitch changes with no stop between the two halves.
    Sound(450);
    Delay(40);
    Sound(500);
    Delay(50);
    NoSound();
}

void SentBackTones(int groups) {
    if (!SoundIsOn()) return;
    for (int group = 1; group <= groups; ++group) {
        Sound(300);
        Delay(100);
        NoSound();
        Delay(50);
        Sound(150);
        Delay(50);
        NoSound();
        Delay(50);
    }
    Delay(1500);
}

void SlideSquareTones(int k) {
    // The sweeps start their tones back to back; only the waits take time,
    // and they stay with the sound off.
    for (int hz = 100 * k + 200; hz <= 100 * k + 800; ++hz)
        if (SoundIsOn()) Sound(hz);
    Delay(10);
    for (int hz = 600; hz >= 500; --hz)
        if (SoundIsOn()) Sound(hz);
    Delay(10);
    NoSound();
    Delay(300);
}

void StepSound() {
    if (!SoundIsOn()) return;
    for (int beep = 1; beep <= 2; ++beep) {
        Sound(300);
        Delay(20);
        Sound(250);
        Delay(50);
        NoSound();
    }
}

void PassOverToken(int player, int token) {
    // The passed token is drawn again over the moving token's trail.
    PutImage(game.squareX, game.squareY, Player(player).tokenImages[token], CopyPut);
    if (!SoundIsOn()) return;
    for (int buzz = 1; buzz <= 2; ++buzz) {
        Sound(50);
        Delay(100);
        NoSound();
        Delay(50);
    }
}
