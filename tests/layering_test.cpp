// The folders say the program's architecture, and this table holds it: what
// each folder may include, of our own folders and of outside libraries. The
// game is written against the emulated machine alone; the machine knows no
// host; a host knows the machine and what the hosts share, never another
// host, the game or the program that composes it; the computer's players are
// composed by the program like everything else. README's map of the folders
// is drawn from this same table, and checked against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The game's own folders, which include one another freely.
const std::vector<std::string> GameFolders = {"rules/", "dialogs/", "presentation/", "frontend/", "sound/"};

struct FolderRule {
    std::string folder;
    std::string holds;
    std::vector<std::string> mayInclude;   // our folders (the folder itself always)
    std::vector<std::string> never;        // headers inside those it must still not see
    std::vector<std::string> libraries;    // outside libraries, by the names below
};

// The outside libraries a folder might reach for, by the headers that show them.
const std::map<std::string, std::regex> Libraries = {
    {"SDL", std::regex(R"(^(SDL[^/]*\.h|SDL2/))")},
    {"Xlib", std::regex(R"(^X11/)")},
    {"libpng", std::regex(R"(^png\.h$)")},
    {"Emscripten", std::regex(R"(^emscripten)")},
    {"Boost", std::regex(R"(^boost/)")},
    {"nlohmann-json", std::regex(R"(^nlohmann/)")},
    {"hiredis", std::regex(R"(^(hiredis|adapters)/)")},
};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<FolderRule>& Table() {
    static const std::vector<FolderRule> table = [] {
        std::vector<FolderRule> rows = {
            {"platform/",
             "the emulated machine the game is written against: graphics pages, text console, "
             "keyboard, speaker, clock, random numbers, program end and the interface a host fills in",
             {}, {}, {}},
        };
        const std::map<std::string, std::string> game = {
            {"rules/", "the game record, the deck, the board's numberings, the move analyses, movement, "
                       "the turn executor, the card handlers and the game loop"},
            {"dialogs/", "the side panel, the card prompts and the message boxes"},
            {"presentation/", "scaling, the board picture, square locations, the card window"},
            {"frontend/", "title and set-up, function keys and instructions, the exit screen"},
            {"sound/", "the game's tones and the music-macro player"},
        };
        for (const std::string& folder : GameFolders)
            rows.push_back({folder, game.at(folder), With(GameFolders, {"platform/"}),
                            {"platform/host.h", "platform/key_supplier.h"}, {}});
        rows.push_back({"computer/",
                        "the computer players: they read the game's record and type through the "
                        "keyboard like a person",
                        With(GameFolders, {"platform/"}), {}, {}});
        rows.push_back({"hosts/shared/",
                        "what two hosts share: fitting the picture, the speaker's synthesis, typed text",
                        {"platform/"}, {}, {}});
        rows.push_back({"hosts/window/",
                        "the window, a module loaded only when a window opens, and its loader",
                        {"platform/", "hosts/shared/"}, {}, {"SDL", "Xlib", "libpng"}});
        rows.push_back({"hosts/headless/",
                        "runs on a virtual clock from a key script, writing trace, screenshot and audio",
                        {"platform/", "hosts/shared/"}, {}, {"libpng"}});
        rows.push_back({"hosts/web/",
                        "the page: a canvas, the browser's keys and Web Audio, and its build",
                        {"platform/", "hosts/shared/"}, {}, {"Emscripten"}});
        rows.push_back({"online/",
                        "online tables: the messages, the rules of seats and turns, the log's entries; "
                        "shared by the server and the clients, and nothing of the game",
                        {}, {}, {"nlohmann-json"}});
        rows.push_back({"server/",
                        "the table server: the page and the WebSocket on one port, the tables' logs on "
                        "disk or in Redis, a replica of each table's game",
                        {"online/"}, {}, {"Boost", "nlohmann-json", "hiredis"}});
        rows.push_back({"app/",
                        "every entry point (the program's main, the page's main), the command line, "
                        "journals and resuming: composes a host, the journal, the computer players "
                        "and the game",
                        With(GameFolders, {"platform/", "computer/", "hosts/shared/", "hosts/window/",
                                           "hosts/headless/", "hosts/web/", "online/", "server/"}),
                        {}, {"Emscripten", "Boost", "nlohmann-json", "hiredis"}});
        return rows;
    }();
    return table;
}

// Folders that use everything and that nothing uses: tests, benchmarks, fuzz
// targets, build-time tools.
const std::set<std::string> Unchecked = {"tests/", "bench/", "fuzz/", "tools/"};

const FolderRule* RuleFor(const std::string& relative) {
    const FolderRule* best = nullptr;
    for (const FolderRule& rule : Table())
        if (relative.rfind(rule.folder, 0) == 0 && (!best || rule.folder.size() > best->folder.size()))
            best = &rule;
    return best;
}

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h";
}

bool StartsWithAny(const std::string& text, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return text.rfind(p, 0) == 0; });
}

// Whether a file under this row may include one of our own headers.
bool Allows(const FolderRule& rule, const std::string& header) {
    return header.rfind(rule.folder, 0) == 0 ||
           (StartsWithAny(header, rule.mayInclude) && !StartsWithAny(header, rule.never));
}

// What one README line says of a folder: drawn from its row.
std::string MapLine(const FolderRule& rule) {
    // The game's five folders are named once, as one; a folder's own headers
    // go without saying.
    std::vector<std::string> ours;
    const bool game = std::all_of(GameFolders.begin(), GameFolders.end(), [&](const std::string& f) {
        return std::find(rule.mayInclude.begin(), rule.mayInclude.end(), f) != rule.mayInclude.end();
    });
    if (game) ours.push_back("the game's folders");
    for (const std::string& f : rule.mayInclude)
        if (!(game && StartsWithAny(f, GameFolders)) && f != rule.folder) ours.push_back("`" + f + "`");
    std::string line = "- `" + rule.folder + "`: " + rule.holds + ". Includes ";
    if (ours.empty()) line += "none of our folders";
    for (std::size_t i = 0; i < ours.size(); ++i) line += (i ? ", " : "") + ours[i];
    if (!rule.never.empty()) {
        line += " (not ";
        for (std::size_t i = 0; i < rule.never.size(); ++i) line += (i ? ", `" : "`") + rule.never[i] + "`";
        line += ")";
    }
    if (!rule.libraries.empty()) {
        line += "; libraries: ";
        for (std::size_t i = 0; i < rule.libraries.size(); ++i) line += (i ? ", " : "") + rule.libraries[i];
    }
    return line + ".";
}

}  // namespace

TEST(Layering, EveryFolderIncludesOnlyWhatItsRowAllows) {
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> offences;
    std::set<std::string> foldersSeen;
    int filesChecked = 0;
    for (auto it = fs::recursive_directory_iterator(ZABRO_SOURCE_DIR); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), ZABRO_SOURCE_DIR).generic_string();
        if (it->is_directory()) {
            const std::string name = it->path().filename().string();
            if (name.front() == '.' || name.rfind("build", 0) == 0 || Unchecked.count(relative + "/"))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        const FolderRule* rule = RuleFor(relative);
        if (!rule) {
            offences.push_back(relative + ": in no folder of the table");
            continue;
        }
        ++filesChecked;
        foldersSeen.insert(rule->folder);
        std::ifstream file(it->path());
        std::string line;
        std::smatch match;
        for (int number = 1; std::getline(file, line); ++number) {
            if (!std::regex_search(line, match, include)) continue;
            const std::string header = match[2];
            const std::string where = relative + ":" + std::to_string(number) + ": " + header;
            const bool ours = header.find('/') != std::string::npos && RuleFor(header) != nullptr;
            if (ours) {
                if (!Allows(*rule, header)) offences.push_back(where);
                continue;
            }
            for (const auto& [library, pattern] : Libraries)
                if (std::regex_search(header, pattern) &&
                    std::find(rule->libraries.begin(), rule->libraries.end(), library) == rule->libraries.end())
                    offences.push_back(where + " (" + library + ")");
        }
    }
    EXPECT_GT(filesChecked, 100);
    EXPECT_EQ(offences, std::vector<std::string>{});
    // A row for a folder that has gone would let the map lie.
    for (const FolderRule& rule : Table()) EXPECT_TRUE(foldersSeen.count(rule.folder)) << rule.folder;
}

TEST(Layering, TheReadmeMapIsTheTable) {
    std::ifstream readme(fs::path(ZABRO_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(readme);
    std::stringstream text;
    text << readme.rdbuf();
    std::string missing;
    for (const FolderRule& rule : Table())
        if (text.str().find(MapLine(rule) + "\n") == std::string::npos) missing += MapLine(rule) + "\n";
    EXPECT_EQ(missing, "") << "README's map should hold these lines as they are";
}

// The table itself can see a slip: a header of the wrong kind, in each kind of folder.
TEST(Layering, TheTableRefusesTheSlipsItIsFor) {
    struct Case {
        const char* file;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"rules/deck.cpp", "platform/graphics.h", true},
        {"rules/deck.cpp", "platform/host.h", false},
        {"rules/deck.cpp", "computer/player.h", false},
        {"rules/deck.cpp", "hosts/headless/key_script.h", false},
        {"platform/graphics.cpp", "rules/game_state.h", false},
        {"platform/graphics.cpp", "hosts/shared/text_input.h", false},
        {"hosts/web/web_host.cpp", "hosts/shared/window_geometry.h", true},
        {"hosts/web/web_host.cpp", "hosts/window/sdl_host.h", false},
        {"hosts/web/web_host.cpp", "app/journal.h", false},
        {"hosts/window/sdl_host.cpp", "frontend/setup.h", false},
        {"computer/player.cpp", "rules/deck.h", true},
        {"computer/player.cpp", "app/journal.h", false},
        {"server/redis_store.cpp", "online/protocol.h", true},
        {"server/redis_store.cpp", "platform/clock.h", false},
        {"server/redis_store.cpp", "app/journal.h", false},
        {"app/main.cpp", "computer/player.h", true},
        {"app/main.cpp", "hosts/window/window_module.h", true},
    };
    for (const Case& c : cases) {
        const FolderRule* rule = RuleFor(c.file);
        ASSERT_NE(rule, nullptr) << c.file;
        EXPECT_EQ(Allows(*rule, c.header), c.allowed) << c.file << " including " << c.header;
    }
}
