// The music-macro player: the note table, the duration arithmetic of every
// command, the zero and out-of-table cases, and the victory tune, all read
// from the headless speaker timeline.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/session.h"
#include "rules/game_state.h"
#include "sound/music.h"

namespace {

struct Played {
    std::vector<int> tones;   // frequencies started, in order
    double duration = 0;      // virtual milliseconds taken
    double firstToneLength = 0;
};

// Plays the macros one after the other from fresh player defaults.
Played Play(std::initializer_list<std::string_view> macros) {
    platform::headless::Session session("");
    game.noteBaseDuration = 500;
    InitMusic();
    const double start = session.Now();
    for (std::string_view macro : macros) PlayMacro(macro);
    Played played;
    played.duration = session.Now() - start;
    const auto& events = session.SpeakerEvents();
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].second <= 0) continue;
        if (played.tones.empty() && i + 1 < events.size())
            played.firstToneLength = events[i + 1].first - events[i].first;
        played.tones.push_back(events[i].second);
    }
    if (!events.empty()) {
        EXPECT_EQ(events.back().second, 0) << "the speaker is left on";
    }
    return played;
}

TEST(NoteFrequencies, RepeatedMultiplicationGivesTheKnownNotes) {
    InitMusic();
    const auto& table = NoteFrequencies();
    const std::pair<int, int> known[] = {
        {1, 28},     // 27.5 Hz rounds up
        {24, 262},   // C of octave 3
        {29, 440},   // its A
        {89, 466},   // its A sharp
        {31, 523},   // C of octave 4
        {36, 880},   // its A
        {101, 1480}, // F sharp of octave 5
        {56, 6272},  // the last natural entry
        {116, 6645}, // the last sharp entry
    };
    for (auto [index, hz] : known) EXPECT_EQ(table[index], hz) << "entry " << index;
    for (int unfilled : {0, 57, 58, 59, 60}) EXPECT_EQ(table[unfilled], 0) << "entry " << unfilled;
}

TEST(PlayMacro, NoteAndRestDurations) {
    struct Case {
        const char* macro;
        std::vector<int> tones;
        double duration;
        double firstToneLength;   // 0 when no tone
    };
    const Case cases[] = {
        {"C", {262}, 250, 219},                 // defaults: tempo 120, quarter, 7/8 sounding
        {"C.", {262}, 375, 328},                // a dot lengthens by half
        {"T180C", {262}, 167, 146},
        {"T180C2", {262}, 333, 291},
        {"T180C8", {262}, 83, 73},
        {"T180MLC1", {262}, 667, 667},          // legato: no silence
        {"MSC", {262}, 250, 188},               // staccato: 6/8
        {"T180P4", {}, 120, 0},
        {"T180P8", {}, 60, 0},
        {"P4.", {}, 360, 0},                    // (240 div 4) x (750 div 120)
        {"MCD", {294}, 250, 219},               // M swallows the C
        {"MXD", {294}, 250, 219},
        {"F#F+", {370, 370}, 500, 219},         // both sharp signs
        {"B-A#", {466, 466}, 500, 219},         // a flat B is a sharp A
        {"C-", {262}, 250, 219},                // a flat C is C
        {"F#1", {370}, 1000, 875},              // a length behind the sign
        {"F#A", {370, 440}, 500, 219},          // a letter behind the sign keeps the default
        {"c d E", {330}, 250, 219},             // lower case and blanks are skipped
        {"L260C", {262}, 250, 219},             // numbers are taken modulo 256
        {"O259C", {262}, 250, 219},
        {"S1O3C", {523}, 250, 219},             // the shift applies to later octaves
        {"C$D", {262}, 250, 219},               // "$" ends the macro
        {"O6A", {3520}, 250, 219},              // the highest A in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        const Played played = Play({c.macro});
        EXPECT_EQ(played.tones, c.tones);
        EXPECT_DOUBLE_EQ(played.duration, c.duration);
        if (!c.tones.empty()) {
            EXPECT_DOUBLE_EQ(played.firstToneLength, c.firstToneLength);
        }
    }
}

// Lengths, rests and tempi of zero would divide by zero: those notes and rests
// are left out and take no time. Notes above the table sound as silence of
// their own length.
TEST(PlayMacro, ZeroLengthsAndNotesAboveTheTable) {
    struct Case {
        const char* macro;
        std::vector<int> tones;
        double duration;
    };
    const Case cases[] = {
        {"C0", {}, 0},
        {"C256", {}, 0},
        {"L0CD", {}, 0},
        {"L0C4", {262}, 250},   // an explicit length still plays
        {"P", {}, 0},
        {"P0", {}, 0},
        {"T0CP4", {}, 0},
        {"O7A", {}, 250},       // entry 57 is not filled
        {"O8C", {}, 250},
        {"O8E", {}, 250},       // would select a sharp of the lowest octave
        {"O7G#", {6645}, 250},  // the top of the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        const Played played = Play({c.macro});
        EXPECT_EQ(played.tones, c.tones);
        EXPECT_DOUBLE_EQ(played.duration, c.duration);
    }
}

TEST(PlayMacro, PlayerStateCarriesFromOneStringToTheNext) {
    const Played played = Play({"T180O4L8", "C"});
    EXPECT_EQ(played.tones, std::vector<int>{523});
    EXPECT_DOUBLE_EQ(played.duration, 83);
}

TEST(PlayVictoryTune, LengthFirstAndLastNotes) {
    platform::headless::Session session("");
    game.noteBaseDuration = 500;
    const double start = session.Now();
    PlayVictoryTune();
    EXPECT_DOUBLE_EQ(session.Now() - start, 15410);

    std::vector<std::pair<double, int>> tones;
    for (auto [t, hz] : session.SpeakerEvents())
        if (hz > 0) tones.emplace_back(t - start, hz);
    ASSERT_GE(tones.size(), 6u);
    // D, F sharp, A as quarter notes at tempo 180.
    EXPECT_EQ(tones[0], std::make_pair(0.0, 294));
    EXPECT_EQ(tones[1], std::make_pair(167.0, 370));
    EXPECT_EQ(tones[2], std::make_pair(334.0, 440));
    // Three D of 587 Hz: a quarter, an eighth rest, an eighth and a quarter.
    const std::size_t n = tones.size();
    EXPECT_EQ(tones[n - 3], std::make_pair(15410.0 - 167 - 83 - 60 - 167, 587));
    EXPECT_EQ(tones[n - 2], std::make_pair(15410.0 - 167 - 83, 587));
    EXPECT_EQ(tones[n - 1], std::make_pair(15410.0 - 167, 587));
    EXPECT_EQ(session.SpeakerEvents().back().second, 0);
}

}  // namespace
