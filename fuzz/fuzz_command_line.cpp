// libFuzzer target: the program's own entry point on fuzzed command lines
// and key-script text, with its outputs in a scratch folder on a disk that
// fills up after a fuzzed number of bytes.
//
// Input layout: bytes 0-1 the number of bytes the outputs may write in all
// (times 256; the disk is then full); then the arguments, one a line, up to
// a NUL byte; everything after the NUL is the file "keys" in the scratch
// folder, which is also standard input ("--keys -").
//
// A crash or sanitizer report, an exit status the program does not promise,
// a temporary file left behind, or an output that exists but is not whole
// (a trace without its last "exit N" or "stop", a WAV whose header does not
// match its size, a state that is not one JSON line, a PNG without its end)
// is a finding.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/headless/output_file.h"
#include "platform/host.h"
#include "platform/program.h"
#include "rules/game_state.h"

int ZabroMain(int argc, char** argv);   // app/main.cpp, renamed for this target

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MostArguments = 24;
constexpr std::size_t LongestArgument = 200;

// The only paths outside the scratch folder an argument may name: devices
// that take anything, or fail every write.
const char* const AllowedDevices[] = {"/dev/null", "/dev/full"};

fs::path Scratch() {
    static const fs::path folder = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path made = base / ("zabro-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

// A fuzzed argument may not reach outside the scratch folder.
std::string Confined(std::string argument) {
    for (const char* device : AllowedDevices)
        if (argument == device || argument.ends_with(std::string("=") + device)) return argument;
    for (char& c : argument)
        if (c == '/') c = '_';
    return argument;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t Little(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "zabro fuzz: %s\n", what.c_str());
    std::abort();
}

// An output left under its own name must be whole (the key file, where an
// output failed to replace it, holds the keys).
void CheckOutput(const std::string& option, const fs::path& path, const std::string& keys) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return;
    std::string bytes = ReadFile(path);
    if (fs::equivalent(path, "keys", error) && bytes == keys) return;
    const std::string name = option + " " + path.filename().string();
    if (option == "--trace") {
        if (bytes.empty() || bytes.back() != '\n') Finding(name + ": not ended by a line end");
        std::size_t start = bytes.rfind('\n', bytes.size() - 2);
        std::string last = bytes.substr(start == std::string::npos ? 0 : start + 1);
        if (last.find(" exit ") == std::string::npos && !last.ends_with(" stop\n"))
            Finding(name + ": the last line is '" + last + "'");
    } else if (option == "--audio") {
        if (bytes.size() < 44 || Little(bytes, 4) != bytes.size() - 8 || Little(bytes, 40) != bytes.size() - 44)
            Finding(name + ": the WAV header does not match the file's " + std::to_string(bytes.size()) + " bytes");
    } else if (option == "--state-out") {
        if (!bytes.starts_with("{\"numberOfPlayers\": ") || !bytes.ends_with("}\n") ||
            bytes.find('\n') != bytes.size() - 1)
            Finding(name + ": not one JSON line");
    } else if (option == "--screenshot") {
        if (bytes.size() < 20 || bytes.substr(bytes.size() - 8, 4) != "IEND") Finding(name + ": a PNG without its end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint64_t diskBytes = (static_cast<std::uint64_t>(data[0]) | data[1] << 8) * 256u;
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t nul = rest.find('\0');
    const std::string lines = rest.substr(0, nul);
    const std::string keys = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

    std::vector<std::string> arguments = {"zabro"};
    for (std::size_t start = 0; !lines.empty() && start <= lines.size() && arguments.size() <= MostArguments;) {
        std::size_t end = std::min(lines.find('\n', start), lines.size());
        arguments.push_back(Confined(lines.substr(start, std::min(end - start, LongestArgument))));
        start = end + 1;
    }

    const fs::path folder = Scratch();
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    std::ofstream(folder / "keys", std::ios::binary) << keys;
    if (chdir(folder.c_str()) != 0) Finding("cannot enter the scratch folder");
    if (!std::freopen("keys", "rb", stdin)) Finding("cannot read the keys back");

    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    struct sigaction savedTerm {}, savedInt {};
    sigaction(SIGTERM, nullptr, &savedTerm);
    sigaction(SIGINT, nullptr, &savedInt);
    game = GameState{};
    SetExitProc(nullptr);
    platform::headless::FailOutputWritesAfter(diskBytes);
    const int status = ZabroMain(static_cast<int>(arguments.size()), argv.data());
    platform::headless::FailOutputWritesAfter(std::nullopt);
    std::fflush(stdout);
    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);

    // 1 is a build without a window asked for one.
    if (status != 0 && status != 1 && status != 2 && status != 3 && status != 4)
        Finding("exit status " + std::to_string(status));
    // Whatever is there besides the key file and the outputs asked for was
    // left behind (a temporary file).
    std::vector<std::string> named = {"keys"};
    std::vector<std::pair<std::string, std::string>> outputs;   // option, path
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        std::string option = arguments[k], path;
        if (std::size_t equals = option.find('='); equals != std::string::npos) {
            path = option.substr(equals + 1);
            option.resize(equals);
        } else if (k + 1 < arguments.size()) {
            path = arguments[k + 1];
        }
        if (option == "--record" && !path.empty()) named.push_back(fs::path(path).filename());   // a journal
        if (path.empty() ||
            (option != "--trace" && option != "--audio" && option != "--state-out" && option != "--screenshot"))
            continue;
        outputs.emplace_back(option, path);
        named.push_back(fs::path(path).filename());
    }
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename();
        if (name == "keys") continue;
        ++left;
        if (std::find(named.begin(), named.end(), name) == named.end())
            Finding("a file was left behind: " + name);
    }
    if (status == 2 && left > 0) Finding("bad usage left files behind");
    for (const auto& [option, path] : outputs) CheckOutput(option, folder / path, keys);
    return 0;
}
