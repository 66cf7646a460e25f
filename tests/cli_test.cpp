// The zabro command line, through the real executable.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A fresh, empty working folder per test, so "nothing written" can be seen.
class Cli : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("zabro_cli_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        fs::path in = dir_ / ".in", out = dir_ / ".out", err = dir_ / ".err";
        std::ofstream(in, std::ios::binary) << input;
        std::string command = "cd " + Quote(dir_.string()) + " && " + Quote(ZABRO_EXECUTABLE);
        for (const auto& argument : arguments) command += " " + Quote(argument);
        command += " <.in >.out 2>.err";
        int raw = std::system(command.c_str());
        Result result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        fs::remove(in);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // What the run left in the working folder.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        return names;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(Cli, HelpAndVersion) {
    Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: zabro [options]\n")) << help.out;
    for (const char* option : {"--seed", "--deck", "--headless", "--keys", "--keys-text",
                               "--screenshot", "--trace", "--audio", "--state-out"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zabro 2.0\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(Cli, BadUsageSaysWhatIsWrongAndWritesNothing) {
    std::string fullPass;
    for (int card = 1; card <= 45; ++card) fullPass += std::to_string(card) + ",";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"play"}, "unexpected argument 'play'"},
        {{"--seed"}, "option '--seed' needs a value"},
        {{"--version=2"}, "option '--version' takes no value"},
        // Help and version act only after every option has been checked.
        {{"--version", "--bogus"}, "unknown option '--bogus'"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--help", "--seed", "x"}, "--seed needs a whole number from 0 to 4294967295, not 'x'"},
        {{"--seed", "12x"}, "--seed needs a whole number from 0 to 4294967295, not '12x'"},
        {{"--seed", "-1"}, "--seed needs a whole number from 0 to 4294967295, not '-1'"},
        {{"--seed=4294967296"}, "--seed needs a whole number from 0 to 4294967295, not '4294967296'"},
        {{"--deck", "0"}, "--deck: card index 0 is outside 1..45"},
        {{"--deck", "3,46"}, "--deck: card index 46 is outside 1..45"},
        {{"--deck", "5,9,5"}, "--deck: card index 5 repeats within pass 1"},
        {{"--deck", fullPass + "7,7"}, "--deck: card index 7 repeats within pass 2"},
        {{"--deck", "1,,2"}, "--deck: empty entry in the card list"},
        {{"--deck", "ace"}, "--deck: 'ace' is not a card index"},
        {{"--computer", "5"}, "--computer needs a number of players from 0 to 4, not '5'"},
        {{"--computer"}, "option '--computer' needs a value"},
        {{"--level", "hard"}, "--level needs easy or normal, not 'hard'"},
        {{"--trace", "t.txt"}, "--trace needs --headless"},
        {{"--keys-text", "a"}, "--keys-text needs --headless"},
        {{"--headless", "--fullscreen"}, "--fullscreen is for the window, not --headless"},
        {{"--headless", "--keys", "missing.txt"},
         "cannot read key file 'missing.txt': No such file or directory"},
        {{"--headless", "--keys-text", "{Foo}"}, "bad key script: unknown key {Foo}"},
        {{"--headless", "--keys-text", "{Enter"}, "bad key script: '{' without a closing '}'"},
        {{"--headless", "--keys-text", "a", "--keys-text", "b"},
         "only one key script: --keys or --keys-text, once"},
        {{"--headless", "--trace", "t.txt", "--deck", "99"}, "--deck: card index 99 is outside 1..45"},
        {{"--headless", "--trace", "t.txt", "--screenshot", "no/such/dir/s.png"},
         "cannot create 'no/such/dir/s.png': No such file or directory"},
    };
    for (const Case& c : cases) {
        Result result = Run(c.arguments);
        std::string shown = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.err, "zabro: " + c.message + "\nTry 'zabro --help'.\n") << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(Written(), std::vector<std::string>{}) << shown;
    }
}

TEST_F(Cli, HeadlessRunEndsItsTraceWithExitOrStop) {
    // An empty script runs out at the first key the game waits for.
    Result stopped = Run({"--headless", "--trace", "t.txt", "--state-out", "s.json",
                          "--screenshot", "s.png", "--audio", "a.wav"});
    std::vector<std::string> trace = Lines(ReadFile(dir_ / "t.txt"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(stopped.status, 3);
    EXPECT_TRUE(trace.back().ends_with(" stop")) << trace.back();
    for (std::size_t k = 0; k + 1 < trace.size(); ++k) {
        EXPECT_FALSE(trace[k].ends_with(" stop")) << k;
        EXPECT_EQ(trace[k].find(" exit "), std::string::npos) << k;
    }
    EXPECT_TRUE(ReadFile(dir_ / "s.json").starts_with("{\"numberOfPlayers\": "));
    EXPECT_EQ(ReadFile(dir_ / "s.png").substr(1, 3), "PNG");
    EXPECT_EQ(ReadFile(dir_ / "a.wav").substr(0, 4), "RIFF");

    // Ctrl-Break ends the game at once through the closing screen, status 0;
    // the script may come from standard input.
    Result broken = Run({"--headless", "--keys", "-", "--trace", "t.txt"}, "{Break}\n");
    EXPECT_EQ(broken.status, 0);
    trace = Lines(ReadFile(dir_ / "t.txt"));
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back().ends_with(" exit 0")) << trace.back();
    EXPECT_EQ(broken.err, "");
}

TEST_F(Cli, SameSeedAndKeysPlayTheSameGame) {
    // Names, the credits key, both options, then the draw key: one card drawn.
    std::vector<std::string> arguments = {"--headless", "--seed", "4242", "--deck", "40,22,1",
                                          "--keys-text", "Ann{Enter}Bob{Enter}{Enter}x{Enter}{Enter} ",
                                          "--trace", "a.txt", "--state-out", "a.json"};
    EXPECT_EQ(Run(arguments).status, 3);
    arguments[8] = "b.txt";
    arguments[10] = "b.json";
    EXPECT_EQ(Run(arguments).status, 3);
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), ReadFile(dir_ / "b.txt"));
    std::string state = ReadFile(dir_ / "a.json");
    EXPECT_EQ(state, ReadFile(dir_ / "b.json"));
    EXPECT_TRUE(state.starts_with("{\"numberOfPlayers\": 2, \"currentPlayer\": ")) << state;
    EXPECT_NE(state.find(", \"cardValue\": 12, \"drawnCard\": 40, \"deckPosition\": 1, "
                         "\"cardsDrawn\": 1, \"deckOrder\": [40, 22, 1, "),
              std::string::npos) << state;
    EXPECT_NE(state.find("\"players\": [{\"name\": \"Ann\", \"displayName\": \"ANN\", \"color\": 14, "
                         "\"tokens\": [{\"pathPosition\": 1, \"boardSquare\": 500, \"inStart\": 1, "
                         "\"atHome\": 0}, "),
              std::string::npos) << state;
    EXPECT_TRUE(state.ends_with("}]}\n")) << state;
}

// The window's libraries are loaded only with a window (from the module
// beside the program): a headless run and --version start without them.
TEST_F(Cli, StartsWithoutTheWindowLibraries) {
    const fs::path listing = dir_ / "libraries.txt";
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 " + Quote(ZABRO_EXECUTABLE) + " >" + Quote(listing.string());
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string libraries = ReadFile(listing);
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;   // the listing lists
    EXPECT_EQ(libraries.find("libSDL2"), std::string::npos) << libraries;
}
