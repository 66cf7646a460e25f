// The zabro command line, through the real executable.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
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

    // shell: commands run first (limits); output: where standard output goes.
    Result Run(const std::vector<std::string>& arguments, const std::string& input = "",
               const std::string& shell = "", const std::string& output = ".out") {
        fs::path in = dir_ / ".in", out = dir_ / ".out", err = dir_ / ".err";
        std::ofstream(in, std::ios::binary) << input;
        std::string command = "cd " + Quote(dir_.string()) + " && " + shell + Quote(ZABRO_EXECUTABLE);
        for (const auto& argument : arguments) command.append(" ").append(Quote(argument));
        command.append(" <.in >").append(output).append(" 2>.err");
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
        std::sort(names.begin(), names.end());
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
        {{"--level", "expert"}, "--level needs easy, normal or hard, not 'expert'"},
        {{"--deck", "1,0005,5"}, "--deck: card index 5 repeats within pass 1"},
        {{"--deck", "1,\t2\t,2"}, "--deck: card index 2 repeats within pass 1"},
        {{"--deck", std::string(1000, '7')}, "--deck: card index " + std::string(40, '7') + "... is outside 1..45"},
        {{"--headless", "--keys", "/dev/zero"}, "key file '/dev/zero' is larger than 64 MiB"},
        {{"--headless", "--keys-text", "{" + std::string(1000, 'A') + "}"},
         "bad key script: unknown key {" + std::string(40, 'A') + "...}"},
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

TEST_F(Cli, HelpAndVersionFailWhenNobodyGetsThem) {
    for (const char* option : {"--help", "--version"}) {
        Result result = Run({option}, "", "", "/dev/full");
        EXPECT_EQ(result.status, 4) << option;
        EXPECT_EQ(result.err, "zabro: cannot write to standard output: No space left on device\n") << option;
    }
}

TEST_F(Cli, KeyScriptsFromEditorsAndBinaryJunk) {
    // A byte-order mark at the start is no key.
    Result bom = Run({"--headless", "--keys", "-"}, "\xEF\xBB\xBF{Break}");
    EXPECT_EQ(bom.status, 0) << bom.err;
    // A NUL inside a bad token does not cut the message short.
    Result nul = Run({"--headless", "--keys", "-"}, std::string("{a\0b}", 5));
    EXPECT_EQ(nul.status, 2);
    EXPECT_EQ(nul.err, "zabro: bad key script: unknown key {a\\x00b}\nTry 'zabro --help'.\n");
}

// A full disk, imitated by a file size limit: each output keeps what was
// there or is whole, none is left half-written or as a temporary file, and
// the run says so in its status.
TEST_F(Cli, AnOutputThatCannotBeWrittenWholeLeavesTheOldFile) {
    const std::vector<std::string> outputs = {"a.wav", "s.json", "s.png", "t.txt"};
    for (const auto& name : outputs) std::ofstream(dir_ / name) << "old";
    // A draw, then refused keys: 2 MB of audio, the rest below 64 KB (the
    // card drawn decides how much is drawn: the seed fixes it).
    const std::string keys = "Ann{Enter}Bob{Enter}{Enter}xyy 1111111111";
    const std::string limit = "trap '' XFSZ; ulimit -f 64; ";
    Result result = Run({"--headless", "--seed", "1", "--keys-text", keys, "--trace", "t.txt", "--state-out", "s.json",
                         "--screenshot", "s.png", "--audio", "a.wav"}, "", limit);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, "zabro: cannot write 'a.wav': File too large\n");
    EXPECT_TRUE(ReadFile(dir_ / "a.wav") == "old");
    // The small outputs are written before the audio, each on its own.
    EXPECT_TRUE(ReadFile(dir_ / "t.txt").ends_with(" stop\n"));
    EXPECT_TRUE(ReadFile(dir_ / "s.json").ends_with("]}\n"));
    EXPECT_TRUE(ReadFile(dir_ / "s.png").ends_with(std::string("IEND\xAE\x42\x60\x82", 8)));
    EXPECT_EQ(Written(), outputs);

    // The same with nothing there before: the name is never created.
    fs::remove(dir_ / "a.wav");
    result = Run({"--headless", "--seed", "1", "--keys-text", keys, "--audio", "a.wav"}, "", limit);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(Written(), (std::vector<std::string>{"s.json", "s.png", "t.txt"}));
}

TEST_F(Cli, DevicesAndFifosAreWrittenInPlaceAndKept) {
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    int reader = open((dir_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK);   // so the run can open it
    ASSERT_GE(reader, 0);
    Result result = Run({"--headless", "--state-out", "pipe", "--trace", "/dev/null", "--screenshot", "/dev/full"});
    char received[4096];
    ssize_t got = read(reader, received, sizeof received);
    close(reader);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, "zabro: cannot write '/dev/full': No space left on device\n");
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(received, static_cast<std::size_t>(got)),
              "{\"numberOfPlayers\": 0, \"players\": []}\n");   // nothing of the game yet
    struct stat info;
    ASSERT_EQ(stat((dir_ / "pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(Written(), std::vector<std::string>{"pipe"});

    // Standard output redirected to a file: the file the shell opened gets
    // the state, it is not replaced by another one.
    result = Run({"--headless", "--state-out", "/dev/stdout"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "{\"numberOfPlayers\": 0, \"players\": []}\n");
    EXPECT_EQ(Written(), std::vector<std::string>{"pipe"});
}

// Standard output a pipe, as in `zabro ... --trace /dev/stdout | grep ...`:
// the output goes down the pipe.
TEST_F(Cli, AnOutputToStandardOutputReachesAPipe) {
    const std::string command = "cd " + Quote(dir_.string()) + " && " + Quote(ZABRO_EXECUTABLE) +
                                " --headless --state-out /dev/stdout </dev/null 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    const int raw = pclose(pipe);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    EXPECT_EQ(out, "{\"numberOfPlayers\": 0, \"players\": []}\n");
    EXPECT_TRUE(Written().empty());
}

TEST_F(Cli, OneFileForTwoOutputsOrForAnOutputAndTheKeysIsRefused) {
    std::ofstream(dir_ / "k.keys") << "{Break}";
    fs::create_hard_link(dir_ / "k.keys", dir_ / "hard.keys");
    fs::create_symlink("k.keys", dir_ / "soft.keys");
    const std::vector<std::string> before = Written();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--keys", "k.keys", "--trace", "k.keys"}, "--keys and --trace name the same file 'k.keys'"},
        {{"--keys", "k.keys", "--state-out", "./k.keys"}, "--keys and --state-out name the same file './k.keys'"},
        {{"--keys", "k.keys", "--audio", "hard.keys"}, "--keys and --audio name the same file 'hard.keys'"},
        {{"--keys", "k.keys", "--screenshot", "soft.keys"}, "--keys and --screenshot name the same file 'soft.keys'"},
        {{"--trace", "new.txt", "--audio", "./new.txt"}, "--trace and --audio name the same file './new.txt'"},
        {{"--state-out=x", "--screenshot", "x"}, "--screenshot and --state-out name the same file 'x'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--headless"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Result result = Run(arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.err, "zabro: " + c.message + "\nTry 'zabro --help'.\n");
        EXPECT_EQ(ReadFile(dir_ / "k.keys"), "{Break}");
        EXPECT_EQ(Written(), before) << c.message;
    }
    // A character device takes any number of outputs.
    Result shared = Run({"--headless", "--keys", "k.keys", "--trace", "/dev/null", "--audio", "/dev/null"});
    EXPECT_EQ(shared.status, 0) << shared.err;
}

// A SIGTERM, SIGINT or SIGHUP stops a run where it is: the outputs are
// written with what the run has, the trace ends with the signal's status, and
// so does the program. The signal is made pending before the program starts
// (blocked then), so the stop comes at its first wait, every time.
TEST_F(Cli, ASignalStopsTheRunWithItsOutputsWritten) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, signal);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
            raise(signal);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            const char* argv[] = {ZABRO_EXECUTABLE, "--headless", "--keys-text", "Ann{Enter}", "--trace", "t.txt",
                                  "--state-out", "s.json", "--audio", "a.wav", nullptr};
            execv(ZABRO_EXECUTABLE, const_cast<char**>(argv));
            _exit(127);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        ASSERT_TRUE(WIFEXITED(raw)) << signal;
        const int status = 128 + signal;
        EXPECT_EQ(WEXITSTATUS(raw), status);
        std::vector<std::string> trace = Lines(ReadFile(dir_ / "t.txt"));
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), "0 exit " + std::to_string(status));
        EXPECT_EQ(ReadFile(dir_ / "s.json"), "{\"numberOfPlayers\": 0, \"players\": []}\n");
        EXPECT_EQ(ReadFile(dir_ / "a.wav").substr(0, 4), "RIFF");
    }
}

// A signal stops a run whether it comes during the game (the run held up
// writing its trace into a pipe not read yet) or while the outputs are
// written (held up writing its audio so): the trace ends with the signal's
// status as the program does, and no signal, not even a SIGKILL, leaves a
// temporary file beside the outputs.
TEST_F(Cli, ASignalAtAnyMomentIsWhatTheTraceSays) {
    // 23 s of play (2 MB of WAV), then keys a prompt refuses: 380 kB of trace.
    std::string keys = "Ann{Enter}Bob{Enter}{Enter}xyy";
    for (int turn = 0; turn < 400; ++turn) keys += "x1";
    for (const std::string held : {"audio", "trace"}) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(held + " held up, signal " + std::to_string(signal));
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            for (const char* name : {"audio", "trace"}) std::ofstream(dir_ / name) << "an older file\n";
            fs::remove(dir_ / held);
            ASSERT_EQ(mkfifo((dir_ / held).c_str(), 0600), 0);
            // Open already, so that the program's open does not wait for it.
            const int reader = open((dir_ / held).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (chdir(dir_.c_str()) != 0) _exit(126);
                const char* argv[] = {ZABRO_EXECUTABLE, "--headless", "--seed", "1", "--keys-text", keys.c_str(),
                                      "--trace", "trace", "--state-out", "state", "--audio", "audio", nullptr};
                execv(ZABRO_EXECUTABLE, const_cast<char**>(argv));
                _exit(127);
            }
            // Waits (at most 20 s a time) for what comes through the pipe:
            // once something has, the program is held up with the pipe full.
            std::string got;
            auto readSome = [&] {
                pollfd ready{reader, POLLIN, 0};
                char buffer[1 << 16];
                const ssize_t n = poll(&ready, 1, 20000) == 1 ? read(reader, buffer, sizeof buffer) : -1;
                if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
                return n > 0;
            };
            const bool came = readSome();
            kill(child, signal);
            if (came) {
                while (readSome()) {}   // until the program closes it
            }
            close(reader);
            int raw = 0;
            ASSERT_EQ(waitpid(child, &raw, 0), child);
            ASSERT_TRUE(came) << "nothing came through the pipe";
            const std::string trace = held == "trace" ? got : ReadFile(dir_ / "trace");
            if (signal == SIGKILL) {
                EXPECT_TRUE(WIFSIGNALED(raw));
            } else {
                ASSERT_TRUE(WIFEXITED(raw));
                EXPECT_EQ(WEXITSTATUS(raw), 128 + signal);
                const std::vector<std::string> lines = Lines(trace);
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.back().substr(lines.back().find(' ') + 1), "exit " + std::to_string(128 + signal));
            }
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            const std::vector<std::string> outputs = {"audio", "state", "trace"};
            if (signal != SIGKILL) {
                EXPECT_EQ(left, outputs);
            }
            for (const auto& name : left) EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
        }
    }
}
