// The window's settings file: what reads, what counts as broken, where it
// lives, and that a saved file reads back the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "hosts/window/window_settings.h"

namespace {

using namespace platform::sdl;

// Exercises the settings in three layers: text through FormatSettings and ParseSettings, the path
// through SettingsPath with the environment swapped, and real files through SaveSettings and
// LoadSettings. ParseSettings refuses with an empty optional and a problem text, while
// LoadSettings falls back to the defaults. The path test relies on ScopedEnv to undo its changes,
// since the environment belongs to the whole process.
TEST(WindowSettings, ReadsWhatTheGameWrites) {
    WindowSettings placed{1024, 768, -20, 40, true};
    WindowSettings sizeOnly{800, 600, std::nullopt, std::nullopt, false};
    for (const WindowSettings& settings : {placed, sizeOnly, WindowSettings{}}) {
        std::string problem;
        std::optional<WindowSettings> read = ParseSettings(FormatSettings(settings), problem);
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(*read, settings);
    }
}

TEST(WindowSettings, ToleratesCommentsSpacesAndUnknownKeys) {
    std::string problem;
    // Both comment signs, a CRLF ending, uneven spaces, a foreign section and the unknown zoom key
    // must leave just 700 by 500. With no x or y the position stays nullopt, not 0.
    auto read = ParseSettings("; by hand\r\n[sound]\nvolume = 3\n\n[window]\n  width=700 \n"
                              "height =500\nzoom = 2\n# end\n",
                              problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, (WindowSettings{700, 500, std::nullopt, std::nullopt, false}));
}

TEST(WindowSettings, BrokenFilesAreRefusedWhole) {
    struct Case {
        const char* name;
        const char* text;
    };
    // A good line does not rescue a bad one: width = 800 followed by height = lots yields nothing,
    // not a half-filled result. A width without a height, or an x without a y, is refused too.
    for (Case c : {Case{"no equals sign", "[window]\nwidth 800\n"},
                   Case{"unfinished section", "[window\nwidth = 800\nheight = 600\n"},
                   Case{"not a number", "[window]\nwidth = 800\nheight = lots\n"},
                   Case{"trailing junk", "[window]\nwidth = 800px\nheight = 600\n"},
                   Case{"zero size", "[window]\nwidth = 0\nheight = 600\n"},
                   Case{"absurd size", "[window]\nwidth = 999999\nheight = 600\n"},
                   Case{"width alone", "[window]\nwidth = 800\n"},
                   Case{"x alone", "[window]\nx = 10\n"},
                   Case{"fullscreen yes", "[window]\nfullscreen = yes\n"},
                   Case{"binary", "\x7f" "ELF\x02\x01\x01"}}) {
        std::string problem;
        EXPECT_FALSE(ParseSettings(c.text, problem)) << c.name;
        EXPECT_FALSE(problem.empty()) << c.name;
    }
}

// Sets an environment variable for one test, and puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string first, because setenv or unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // The optional keeps unset apart from set but empty, so both come back as they were.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowSettings, LivesInTheConfigFolderOrUnderHome) {
    struct Case {
        const char* config;
        const char* home;
        std::string expected;
    };
    for (Case c : {Case{"/cfg", "/home/ann", "/cfg/zabro/settings.ini"},
                   Case{nullptr, "/home/ann", "/home/ann/.config/zabro/settings.ini"},
                   Case{"relative/cfg", "/home/ann", "/home/ann/.config/zabro/settings.ini"},
                   Case{"", "", ""}}) {
        // Both live for one round of the loop, so the next case starts from the original
        // environment. A relative config folder is passed over for HOME.
        ScopedEnv config("XDG_CONFIG_HOME", c.config), home("HOME", c.home);
        EXPECT_EQ(SettingsPath(), c.expected) << (c.config ? c.config : "(unset)");
    }
}

TEST(WindowSettings, SavedFileReadsBackAndABrokenOneIsReplaced) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zabro_settings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string path = (folder / "deep" / "zabro" / "settings.ini").string();
    EXPECT_EQ(LoadSettings(path), WindowSettings{});   // missing: the defaults, quietly

    const WindowSettings settings{960, 720, 5, 6, false};
    ASSERT_TRUE(SaveSettings(path, settings));           // makes the folders
    EXPECT_EQ(LoadSettings(path), settings);

    // The temporary stream closes at the end of this statement, so the text is written out before
    // LoadSettings reads it.
    std::ofstream(path) << "[window]\nwidth = wide\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettings(path), WindowSettings{});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ignoring " + path), std::string::npos);
    ASSERT_TRUE(SaveSettings(path, settings));
    EXPECT_EQ(LoadSettings(path), settings);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    std::filesystem::remove_all(folder);
}

}  // namespace
