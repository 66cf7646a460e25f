// The tone figures and their two gating rules: rule A keeps the pacing with
// the sound off, rule B drops the whole figure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "rules/game_state.h"
#include "sound/effects.h"

namespace {

struct Heard {
    std::vector<int> tones;
    double duration = 0;
    bool endsQuiet = true;
};

// The tones are read from the trace: the speaker timeline keeps only the
// last of several changes at one moment, as they sound.
Heard Listen(platform::headless::Session& session, const std::function<void()>& figure) {
    const double start = session.Now();
    const std::size_t before = session.Events().size();
    figure();
    Heard heard;
    heard.duration = session.Now() - start;
    const auto events = session.Events();
    for (std::size_t i = before; i < events.size(); ++i) {
        if (events[i].starts_with("tone ")) {
            heard.tones.push_back(std::stoi(events[i].substr(5)));
            heard.endsQuiet = false;
        } else if (events[i] == "quiet") {
            heard.endsQuiet = true;
        }
    }
    return heard;
}

TEST(SoundEffects, FiguresWithTheSoundOnAndOff) {
    struct Case {
        const char* name;
        std::function<void()> figure;
        std::vector<int> tonesOn;
        double durationOn;
        double durationOff;
    };
    const Case cases[] = {
        {"rule A tone", [] { ToneKeepPace(400, 40); }, {400}, 40, 40},
        {"rule B tone", [] { ToneIfSoundOn(150, 150); }, {150}, 150, 0},
        {"rule B pause", [] { PauseIfSoundOn(50); }, {}, 50, 0},
        // One chirp: the pitch changes with no stop between the halves.
        {"opponent auto-select", [] { OpponentAutoSelectTones(); }, {450, 500}, 90, 0},
        {"sent back, twice", [] { SentBackTones(2); }, {300, 150, 300, 150}, 2 * 250 + 1500, 0},
        {"swept back, once", [] { SentBackTones(1); }, {300, 150}, 250 + 1500, 0},
        {"step", [] { StepSound(); }, {300, 250, 300, 250}, 140, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::headless::Session session("");
        game.soundOn = 1;
        const Heard on = Listen(session, c.figure);
        EXPECT_EQ(on.tones, c.tonesOn);
        EXPECT_DOUBLE_EQ(on.duration, c.durationOn);
        EXPECT_TRUE(on.endsQuiet);
        game.soundOn = 0;
        const Heard off = Listen(session, c.figure);
        EXPECT_TRUE(off.tones.empty());
        EXPECT_DOUBLE_EQ(off.duration, c.durationOff);
    }
}

// A slide square sweeps up and down with no wait inside the sweeps; its
// 20 ms and 300 ms stay when the sound is off.
TEST(SoundEffects, SlideSquareSweeps) {
    for (int k : {1, 4}) {
        SCOPED_TRACE(k);
        platform::headless::Session session("");
        game.soundOn = 1;
        const Heard on = Listen(session, [k] { SlideSquareTones(k); });
        ASSERT_EQ(on.tones.size(), 601u + 101u);
        EXPECT_EQ(on.tones.front(), 100 * k + 200);
        EXPECT_EQ(on.tones[600], 100 * k + 800);
        EXPECT_EQ(on.tones[601], 600);
        EXPECT_EQ(on.tones.back(), 500);
        EXPECT_TRUE(on.endsQuiet);
        EXPECT_DOUBLE_EQ(on.duration, 320);
        game.soundOn = 0;
        const Heard off = Listen(session, [k] { SlideSquareTones(k); });
        EXPECT_TRUE(off.tones.empty());
        EXPECT_DOUBLE_EQ(off.duration, 320);
    }
}

// The passed token is drawn again on the square just drawn, with or without
// sound; only the buzz depends on the switch.
TEST(SoundEffects, PassOverTokenRedrawsThePassedToken) {
    platform::headless::Session session("");
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    game.numberOfPlayers = 2;
    std::vector<std::uint8_t> picture(ImageSize(0, 0, 12, 9));
    GetImage(0, 0, 12, 9, picture);
    std::copy(picture.begin(), picture.end(), Player(2).tokenImages[3].begin());
    game.squareX = 123;
    game.squareY = 45;
    for (byte sound : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(sound));
        game.soundOn = sound;
        const std::size_t before = session.Events().size();
        const Heard heard = Listen(session, [] { PassOverToken(2, 3); });
        const auto events = session.Events();
        ASSERT_GT(events.size(), before);
        EXPECT_EQ(events[before], "put 0 123 45 13 10 0");
        EXPECT_EQ(heard.tones, (sound ? std::vector<int>{50, 50} : std::vector<int>{}));
        EXPECT_DOUBLE_EQ(heard.duration, sound ? 300 : 0);
    }
}

}  // namespace
