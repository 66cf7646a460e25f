// The game's own folders see only the platform's interface: no host library,
// no backend, no host hook-up, and nothing of the computer's players, which
// play through the keyboard like anyone else. A slip here would tie the game
// to one backend, or its rules to one way of playing them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(Layering, GameFoldersIncludeNoHostBackendOrComputerPlayer) {
    const std::regex forbidden(
        R"(^\s*#\s*include\s*[<"]\s*(SDL[^>"]*|platform/host\.h|platform/key_supplier\.h|platform/headless/[^>"]*|platform/sdl/[^>"]*|computer/[^>"]*)[>"])");
    std::vector<std::string> offences;
    int filesChecked = 0;
    for (const char* folder : {"rules", "dialogs", "presentation", "frontend", "sound"}) {
        fs::path root = fs::path(ZABRO_SOURCE_DIR) / folder;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            ++filesChecked;
            std::ifstream file(entry.path());
            std::string line;
            for (int number = 1; std::getline(file, line); ++number)
                if (std::regex_search(line, forbidden))
                    offences.push_back(fs::relative(entry.path(), ZABRO_SOURCE_DIR).string() + ":" +
                                       std::to_string(number) + ": " + line);
        }
    }
    EXPECT_GT(filesChecked, 0);
    EXPECT_EQ(offences, std::vector<std::string>{});
}
