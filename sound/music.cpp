// Placeholder until this part is built.
#include "sound/music.h"

#include <type_traits>

void InitMusic() {}
void PlayMacro(std::string_view) {}
void PlayVictoryTune() {}
const std::array<std::uint16_t, 117>& NoteFrequencies() { static std::remove_cvref_t<const std::array<std::uint16_t, 117>&> value{}; return value; }
