// The music-macro player: note letters with sharps, flats, lengths and dots,
// and the commands L, O, S, T, M and P, turned into speaker tones. It plays
// synchronously; the game waits for the tune to end.
#include "sound/music.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/speaker.h"
#include "rules/game_state.h"

namespace {

// The player's state, kept from one macro string to the next.
std::uint8_t octaveShift = 0;
std::uint8_t octave = 3;
std::uint8_t defaultLength = 4;
std::uint8_t tempo = 120;
std::uint8_t articulation = 7;   // eighths of a note's time that sound

std::array<std::uint16_t, 117> noteFrequencies{};

constexpr double SemitoneRatio = 1.05946309436;
constexpr int LastNaturalEntry = 56;   // 7 x 8 groups
constexpr int SharpOffset = 60;

// Semitones of A, B, C, D, E, F, G above the group's A.
constexpr int SemitonesAboveA[8] = {0, 0, 2, 3, 5, 7, 8, 10};

// Rounding of the note times: nearest whole number, halves away from zero.
int RoundAway(double value) { return static_cast<int>(std::round(value)); }

// The working text with "$$" behind it; reading past its end reads "$".
class MacroText {
public:
    explicit MacroText(std::string_view macro)
        : text_(std::string(macro.substr(0, 253)) + "$$") {}
    char At(std::size_t p) const { return p < text_.size() ? text_[p] : '$'; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // The longest run of digits at p, modulo 256 as the byte fields keep it;
    // p ends just behind it. Reports whether there was a digit at all.
    bool ReadNumber(std::size_t& p, std::uint8_t& value) const {
        bool any = false;
        unsigned number = 0;
        while (IsDigit(At(p))) {
            number = (number * 10 + static_cast<unsigned>(At(p) - '0')) % 256;
            ++p;
            any = true;
        }
        value = static_cast<std::uint8_t>(number);
        return any;
    }
    // Every "." at p lengthens the duration by half (a word, as the player keeps it).
    void ReadDots(std::size_t& p, std::uint16_t& duration) const {
        while (At(p) == '.') {
            duration = static_cast<std::uint16_t>(static_cast<std::uint32_t>(duration) * 3 / 2);
            ++p;
        }
    }

private:
    std::string text_;
};

// A length, rest or tempo of zero would divide by zero; such a note or rest
// is left out and takes no time.
void PlayNote(int index, bool inTable, std::uint8_t length, std::uint16_t duration) {
    if (length == 0 || tempo == 0) return;
    const int total = RoundAway(static_cast<double>(duration) / tempo / length * 240.0);
    const int on = RoundAway(static_cast<double>(articulation) * total / 8.0);
    const int off = total - on;
    // A note above the table sounds as silence of its own length.
    if (inTable) Sound(noteFrequencies[static_cast<std::size_t>(index)]);
    Delay(on);
    NoSound();
    Delay(off);
}

void PlayRest(std::uint8_t number, std::uint16_t duration) {
    if (number == 0 || tempo == 0) return;
    Delay((240 / number) * (duration / tempo));
}

}  // namespace

const std::array<std::uint16_t, 117>& NoteFrequencies() { return noteFrequencies; }

void InitMusic() {
    octaveShift = 0;
    octave = 3;
    defaultLength = 4;
    tempo = 120;
    articulation = 7;

    // Semitone by semitone from 27.5 Hz, the way the table has always been
    // built; the sharp of each letter is one more step above it.
    noteFrequencies.fill(0);
    double frequency = 27.5;
    for (int group = 0; group <= 7; ++group) {
        for (int letter = 1; letter <= 7; ++letter) {
            const int entry = 7 * group + letter;
            noteFrequencies[entry] = static_cast<std::uint16_t>(RoundAway(frequency));
            noteFrequencies[entry + SharpOffset] =
                static_cast<std::uint16_t>(RoundAway(frequency * SemitoneRatio));
            const int next = letter < 7 ? SemitonesAboveA[letter + 1] : 12;
            for (int step = SemitonesAboveA[letter]; step < next; ++step) frequency *= SemitoneRatio;
        }
    }
}

void PlayMacro(std::string_view macro) {
    const MacroText text(macro);
    std::size_t p = 0;
    for (;;) {
        std::uint8_t length = defaultLength;
        std::uint16_t duration = game.noteBaseDuration;
        const char c = text.At(p);
        ++p;
        std::uint8_t number = 0;
        if (c == '$') break;
        if (c >= 'A' && c <= 'G') {
            int index = 7 * octave + (c - 64);
            if (c <= 'B') index += 7;   // A and B belong to the group above the octave's C
            const bool inTable = index <= LastNaturalEntry;
            if (text.At(p) == '#' || text.At(p) == '+') {
                index += SharpOffset;
                ++p;
            } else if (text.At(p) == '-') {
                index += SharpOffset - 1;   // the sharp of the letter below
                ++p;
            }
            if (text.ReadNumber(p, number)) length = number;
            text.ReadDots(p, duration);
            PlayNote(index, inTable, length, duration);
        } else if (c == 'L') {
            text.ReadNumber(p, number);
            defaultLength = number;
        } else if (c == 'O') {
            text.ReadNumber(p, number);
            octave = static_cast<std::uint8_t>(number + octaveShift);
        } else if (c == 'S') {
            text.ReadNumber(p, octaveShift);
        } else if (c == 'T') {
            text.ReadNumber(p, number);
            tempo = number;
        } else if (c == 'M') {
            const char style = text.At(p);
            ++p;
            if (style == 'S') articulation = 6;
            if (style == 'N') articulation = 7;
            if (style == 'L') articulation = 8;
        } else if (c == 'P') {
            text.ReadNumber(p, number);
            text.ReadDots(p, duration);
            PlayRest(number, duration);
        }
        // Anything else is skipped.
    }
    NoSound();
}

void PlayVictoryTune() {
    InitMusic();
    constexpr std::string_view phrase = "DF#AL2O4DL4O5DDP4";
    constexpr std::string_view tune[] = {
        "T180DF#AL2AL4O4AAP4F#F#P4O3D",
        "DF#AL2AL4O4AAP4GGP4O3C+",
        "C#EBL2BL4O4BBP4GGP4O3C+",
        "C#EBL2BL4O4BBP4F+F+P4O3D",
        phrase,
        "O4AAP4O3D",
        phrase,
        "O4BBP4EEGL8BP8MLB1L4MNG+AMLL2O5F#1",
        "L4MNDO4F#MLL2F+MNL4EMLL2BMNL4A",
        "DP8D8D4",
    };
    for (std::string_view macro : tune) PlayMacro(macro);
}
