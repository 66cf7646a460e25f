// The command line: options, their checks, and the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fullscreen = false;
    std::optional<int> scale;
    std::optional<std::uint32_t> seed;
    std::vector<int> deck;
    platform::headless::ScriptText keyScript;   // checked whole; its keys are read as the game reads them
    std::string screenshotPath, tracePath, audioPath, statePath;
    // Journals: --new, --resume (window), --record FILE, --replay FILE.
    bool newGame = false;
    bool resumeGame = false;
    std::string recordPath, replayPath;
    int computers = 0;       // the last rows of the name entry are the computer's
    int level = 1;           // the computer's level: 0 easy, 1 normal, 2 hard
    bool levelGiven = false;
    // Online play: --join URL, --open-table (at --server URL), --watch.
    std::string joinUrl, serverUrl = "http://127.0.0.1:8080/";
    bool openTable = false, watch = false;
    std::string name;
    std::string keysSentPath;   // headless at a table: each key sent, "N KEY" a line
    int seats = 2;
    bool slides = true, fast = true;
    bool replica = false;    // the server's own run of a table (hidden)
};

inline constexpr const char* ProgramVersion = "2.0";

// Reads the arguments (and the key file); returns what is wrong, or "" when
// the command line is good. Output files are not touched.
std::string ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line);
// Opens every output file of the command line into outputs (the files
// themselves change only when the run completes them); returns what is
// wrong, or "". Nothing is left behind when one of them fails.
std::string OpenOutputFiles(const CommandLine& line, platform::headless::HeadlessOptions& outputs);

std::string UsageText();

// The computer's levels by name, as --level and the journal write them.
inline constexpr const char* ComputerLevelNames[] = {"easy", "normal", "hard"};
// The level of a name, or -1.
inline int ComputerLevelNamed(const std::string& name) {
    for (int level = 0; level < 3; ++level)
        if (name == ComputerLevelNames[level]) return level;
    return -1;
}
