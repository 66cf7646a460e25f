// The music-macro player and the victory tune.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

void InitMusic();
void PlayMacro(std::string_view macro);
void PlayVictoryTune();

// The note table, 0..116, built by InitMusic.
const std::array<std::uint16_t, 117>& NoteFrequencies();
