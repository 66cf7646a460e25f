// The music-macro player, its note table and the victory tune, and the two
// gating rules of the game's tones, heard through the headless speaker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/headless/session.h"
#include "rules/game_state.h"
#include "sound/effects.h"
#include "sound/music.h"

namespace {

using platform::headless::Session;

// One note as the speaker plays it: its pitch, then how long it sounds and
// how long the silence behind it lasts (ms).
struct Note {
    int hz, on, off;
    // Lets EXPECT_EQ compare whole vectors of notes, so a wrong pitch, length or count shows up as
    // one mismatch.
    bool operator==(const Note&) const = default;
};

// Used by the test library to print a note when a comparison fails, as "262 Hz 219+31".
std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << n.hz << " Hz " << n.on << "+" << n.off;
}

// The speaker timeline as notes; `end` closes the last silence.
std::vector<Note> Notes(const std::vector<std::pair<double, int>>& events, double end) {
    // An event is a time in ms and a pitch, with pitch 0 for the speaker going off. Silence before
    // the first tone belongs to no note, so a macro of rests alone gives an empty list.
    std::vector<Note> notes;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].second == 0) continue;
        // The tone stops at the next event of either kind. When that is another tone, as in legato
        // playing, the silence comes out as 0.
        const double stop = i + 1 < events.size() ? events[i + 1].first : end;
        double next = end;
        // The silence lasts until the next tone, not the next event, so a rest is added to the gap
        // of the note before it: 21 ms of gap and a 60 ms eighth rest read as 81.
        for (std::size_t k = i + 1; k < events.size(); ++k) {
            if (events[k].second != 0) {
                next = events[k].first;
                break;
            }
        }
        notes.push_back({events[i].second, static_cast<int>(stop - events[i].first),
                         static_cast<int>(next - stop)});
    }
    return notes;
}

struct MacroCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    std::string_view macro;
    std::vector<Note> notes;
    // The clock at the end of the macro. For rests it is the only measure: "P4." expects no notes
    // but 360 ms.
    int totalMs;
};

// With the defaults (tempo 120, length 4, articulation 7) and d = 500 a note
// lasts 250 ms: 219 of tone, 31 of silence.
const MacroCase MacroCases[] = {
    {"DefaultQuarter", "C", {{262, 219, 31}}, 250},
    {"SharpSigns", "F#F+", {{370, 219, 31}, {370, 219, 31}}, 500},
    {"FlatBIsSharpA", "B-A#", {{466, 219, 31}, {466, 219, 31}}, 500},
    {"FlatCIsC", "C-", {{262, 219, 31}}, 250},
    {"AAndBBelongToTheGroupAbove", "AB", {{440, 219, 31}, {494, 219, 31}}, 500},
    {"OctaveFour", "O4CA", {{523, 219, 31}, {880, 219, 31}}, 500},
    {"SharpThenLetterKeepsDefaultLength", "F#A", {{370, 219, 31}, {440, 219, 31}}, 500},
    {"SharpWithLength", "F#1", {{370, 875, 125}}, 1000},
    {"DottedQuarter", "C.", {{262, 328, 47}}, 375},
    {"Tempo180", "T180CC2C8", {{262, 146, 21}, {262, 291, 42}, {262, 73, 10}}, 583},
    {"LegatoWholeHasNoSilence", "T180MLC1", {{262, 667, 0}}, 667},
    {"StaccatoSixEighths", "MSC", {{262, 188, 62}}, 250},
    {"MConsumesAnyCharacter", "MCC", {{262, 219, 31}}, 250},
    {"DefaultLength", "L8C", {{262, 109, 16}}, 125},
    {"OctaveShiftAppliesToLaterO", "S1O3C", {{523, 219, 31}}, 250},
    {"RestsAtTempo180", "T180P4P8", {}, 180},
    {"DottedRest", "P4.", {}, 360},
    {"LowerCaseAndBlanksSkipped", "c d C x", {{262, 219, 31}}, 250},
    {"LengthModulo256", "L264C", {{262, 109, 16}}, 125},
};

class Macros : public ::testing::TestWithParam<MacroCase> {};

TEST_P(Macros, PlayTheirNotes) {
    const MacroCase& c = GetParam();
    Session session("");
    // The expected times in the table are worked out for this base; another value would scale
    // them.
    game.noteBaseDuration = 500;
    InitMusic();
    PlayMacro(c.macro);
    // The clock is read after the macro has finished, so the silence behind the last note is
    // measured too.
    EXPECT_EQ(Notes(session.SpeakerEvents(), session.Now()), c.notes);
    EXPECT_EQ(session.Now(), c.totalMs);
    // The speaker is off when the macro ends.
    if (!session.SpeakerEvents().empty()) {
        EXPECT_EQ(session.SpeakerEvents().back().second, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Macros, ::testing::ValuesIn(MacroCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(NoteTable, EveryFilledEntryIsTheRoundedSemitone) {
    InitMusic();
    const auto& table = NoteFrequencies();
    // Letters count from 1 for A to 7 for G, so index 0 is only padding. The gaps of one semitone
    // are B to C (2, 3) and E to F (7, 8).
    constexpr int SemitonesAboveA[8] = {0, 0, 2, 3, 5, 7, 8, 10};
    for (int group = 0; group <= 7; ++group) {
        for (int letter = 1; letter <= 7; ++letter) {
            // Semitones above the A of 27.5 Hz, twelve to a group. Group 3, letter 3 (C) gives 39,
            // and 27.5 * 2^(39/12) rounds to 262.
            const int k = 12 * group + SemitonesAboveA[letter];
            const int entry = 7 * group + letter;
            EXPECT_EQ(table[entry], std::lround(27.5 * std::pow(2.0, k / 12.0))) << entry;
            // The sharp of a note sits 60 entries above it, one semitone higher. Naturals fill 1
            // to 56 and sharps 61 to 116, so the two ranges never meet.
            EXPECT_EQ(table[entry + 60], std::lround(27.5 * std::pow(2.0, (k + 1) / 12.0))) << entry + 60;
        }
    }
    // Fixed values that don't depend on the formula above: 27.5 rounds up to 28, entry 24 is a C,
    // and entry 101 is an F sharp.
    EXPECT_EQ(table[1], 28);
    EXPECT_EQ(table[7 * 3 + 3], 262);
    EXPECT_EQ(table[7 * 5 + 6 + 60], 1480);
}

TEST(VictoryTune, OpensOnDFSharpAEndsOnThreeDsAndLastsAbout15Seconds) {
    Session session("");
    game.noteBaseDuration = 500;
    PlayVictoryTune();
    const std::vector<Note> notes = Notes(session.SpeakerEvents(), session.Now());
    // The slices below take three notes from each end, which would run outside a shorter vector.
    ASSERT_GE(notes.size(), 6u);
    EXPECT_EQ(std::vector<Note>(notes.begin(), notes.begin() + 3),
              (std::vector<Note>{{294, 146, 21}, {370, 146, 21}, {440, 146, 21}}));
    // A quarter, an eighth rest, an eighth and a quarter, all on the D of 587 Hz.
    EXPECT_EQ(std::vector<Note>(notes.end() - 3, notes.end()),
              (std::vector<Note>{{587, 146, 81}, {587, 73, 10}, {587, 146, 21}}));
    // The count and the total time cover the middle of the tune, whose notes aren't compared one
    // by one.
    EXPECT_EQ(notes.size(), 70u);
    EXPECT_EQ(session.Now(), 15410);
}

// Rule A keeps a figure's time with the sound off; rule B drops it whole.
struct GatingCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*figure)();
    std::vector<int> tonesOn;   // pitches started with the sound on
    int msOn;
    // Equal to msOn under rule A (40 and 40), 0 under rule B (140 and 0 for the step sound).
    int msOff;
};

const GatingCase GatingCases[] = {
    {"KeyAcknowledgeKeepsPace", [] { ToneKeepPace(400, 40); }, {400}, 40, 40},
    {"StepSoundSkipped", [] { StepSound(); }, {300, 250, 300, 250}, 140, 0},
    {"SentBackTwiceSkipped", [] { SentBackTones(2); }, {300, 150, 300, 150}, 2000, 0},
    {"SweptBackOnceSkipped", [] { SentBackTones(1); }, {300, 150}, 1750, 0},
    {"AutoSelectChirpSkipped", [] { OpponentAutoSelectTones(); }, {450, 500}, 90, 0},
    {"PauseSkipped", [] { PauseIfSoundOn(50); }, {}, 50, 0},
};

class Gating : public ::testing::TestWithParam<GatingCase> {};

TEST_P(Gating, FollowsItsRule) {
    const GatingCase& c = GetParam();
    for (byte sound : {byte{1}, byte{0}}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        // A new session for each setting, so the second pass starts with no recorded events and
        // the clock at 0.
        Session session("");
        game.soundOn = sound;
        c.figure();
        std::vector<int> started;
        for (const auto& [at, hz] : session.SpeakerEvents())
            if (hz != 0) started.push_back(hz);
        // With the sound off no tone may start under either rule; only the elapsed time tells the
        // rules apart.
        EXPECT_EQ(started, sound ? c.tonesOn : std::vector<int>{});
        EXPECT_EQ(session.Now(), sound ? c.msOn : c.msOff);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Gating, ::testing::ValuesIn(GatingCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SlideSweep, SweepsEveryFrequencyAndKeepsItsWaitsWithTheSoundOff) {
    // Two values of k show that only the rising sweep moves with it: it starts at 300 Hz for 1 and
    // 600 Hz for 4, while the falling sweep runs from 600 to 500 for both.
    for (int k : {1, 4}) {
        Session session("");
        game.soundOn = 1;
        SlideSquareTones(k);
        const auto& events = session.SpeakerEvents();
        // Steps of 1 Hz with both ends included make 601 rising and 101 falling tones, then one
        // event turns the speaker off. The fixed indexes below rely on this count.
        ASSERT_EQ(events.size(), 601u + 101u + 1u);
        EXPECT_EQ(events.front(), (std::pair<double, int>{0, 100 * k + 200}));
        // The whole rising sweep carries time 0, as the clock doesn't advance between its tones;
        // the falling one starts 10 ms later.
        EXPECT_EQ(events[600], (std::pair<double, int>{0, 100 * k + 800}));
        EXPECT_EQ(events[601], (std::pair<double, int>{10, 600}));
        EXPECT_EQ(events[701], (std::pair<double, int>{10, 500}));
        EXPECT_EQ(events.back(), (std::pair<double, int>{20, 0}));
        // The speaker goes off at 20 ms, so the other 300 ms are a silent wait.
        EXPECT_EQ(session.Now(), 320);
    }
    Session quiet("");
    game.soundOn = 0;
    SlideSquareTones(2);
    EXPECT_TRUE(quiet.SpeakerEvents().empty());
    // The full 320 ms pass although nothing was played, unlike the figures that are skipped whole.
    EXPECT_EQ(quiet.Now(), 320);
}

}  // namespace
