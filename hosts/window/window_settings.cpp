// settings.ini: a [window] section of key = value lines. Unknown keys are
// passed over (a later version may add some); anything else that does not
// read cleanly makes the whole file count as broken, so a half-read file
// never places the window somewhere odd.
#include "hosts/window/window_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace platform::sdl {
namespace {

// A number outside these bounds makes ParseSettings refuse the whole file, so whoever fills a
// WindowSettings for saving has to stay within them.
constexpr int LargestSize = 16384;
constexpr int LargestOffset = 32767;

// The result is a view into the caller's text, not a copy. Dropping a '\r' at the end lets files
// with CRLF line ends read the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// from_chars takes no blanks and no plus sign, and the end test refuses leftovers, so "", "+5" and
// "12px" fail. On failure value keeps what it had.
bool ReadInt(std::string_view text, int first, int last, int& value) {
    int v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < first || v > last)
        return false;
    value = v;
    return true;
}

bool IsAbsoluteFolder(const char* path) { return path && path[0] == '/'; }

// mkdir -p for the folders above path.
bool MakeParents(const std::string& path) {
    // Starting at 1 skips the leading slash of an absolute path. For "/a/b/settings.ini" it makes
    // "/a", then "/a/b"; the last part is never made a folder.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string SettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value is passed over and HOME is tried next.
    if (IsAbsoluteFolder(config)) return std::string(config) + "/zabro/settings.ini";
    const char* home = std::getenv("HOME");
    if (IsAbsoluteFolder(home)) return std::string(home) + "/.config/zabro/settings.ini";
    return {};
}

std::optional<WindowSettings> ParseSettings(std::string_view text, std::string& problem) {
    WindowSettings settings;
    bool inWindow = false, sizeSeen[2] = {}, placeSeen[2] = {};
    int lineNumber = 0;
    // Returns nullopt_t, which converts to the function's optional result. lineNumber is captured
    // by reference, so the message names the line being read at that moment.
    auto fail = [&](const std::string& what) {
        problem = "line " + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line may have no '\n'. Without the npos case end + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section name without its ']'");
            inWindow = line == "[window]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("not 'key = value'");
        // This comes after the test for '=', so lines in other sections must still look like key =
        // value, though their values are not read.
        if (!inWindow) continue;
        std::string_view key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        int number = 0;
        if (key == "width" || key == "height") {
            if (!ReadInt(value, 1, LargestSize, number)) return fail("a bad " + std::string(key));
            (key == "width" ? settings.width : settings.height) = number;
            // The comparison serves as the index: width marks 0, height marks 1. A repeated key
            // overwrites the earlier value.
            sizeSeen[key == "height"] = true;
        } else if (key == "x" || key == "y") {
            // Negative places are accepted, since a desktop with several screens can reach left of
            // or above its origin.
            if (!ReadInt(value, -LargestOffset, LargestOffset, number))
                return fail("a bad " + std::string(key));
            (key == "x" ? settings.x : settings.y) = number;
            placeSeen[key == "y"] = true;
        } else if (key == "fullscreen") {
            if (value != "0" && value != "1") return fail("fullscreen is neither 0 nor 1");
            settings.fullscreen = value == "1";
        }
    }
    // The pairs can be judged only after the last line, as their keys may come in either order.
    // The message therefore carries the number of the last line.
    if (sizeSeen[0] != sizeSeen[1]) return fail("width and height go together");
    if (placeSeen[0] != placeSeen[1]) return fail("x and y go together");
    return settings;
}

std::string FormatSettings(const WindowSettings& settings) {
    std::string text = "# Zabro's window, as it was when the game last ended.\n[window]\n";
    // Sizes and places are written in pairs or left out, because ParseSettings refuses one half
    // without the other.
    if (settings.width > 0 && settings.height > 0)
        text += "width = " + std::to_string(settings.width) + "\nheight = " +
                std::to_string(settings.height) + "\n";
    if (settings.x && settings.y)
        text += "x = " + std::to_string(*settings.x) + "\ny = " + std::to_string(*settings.y) + "\n";
    text += std::string("fullscreen = ") + (settings.fullscreen ? "1" : "0") + "\n";
    return text;
}

WindowSettings LoadSettings(const std::string& path) {
    if (path.empty()) return {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // ENOENT is the normal first run, so it stays quiet.
        if (errno != ENOENT)
            std::fprintf(stderr, "zabro: cannot read %s (%s); using the usual window\n",
                         ShownPath(path).c_str(), std::strerror(errno));
        return {};
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    // A settings file is a few lines; anything far larger is not ours.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536)
        text.append(buffer, got);
    // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
    // before fclose.
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    std::string problem = readError ? "it cannot be read" : "";
    std::optional<WindowSettings> settings;
    if (!readError) {
        // The loop stops adding once text holds 65536 bytes, 16 full buffers, so reaching that
        // size means refusal, even for a file of exactly 65536 bytes.
        if (text.size() >= 65536) problem = "it is far too long";
        else settings = ParseSettings(text, problem);
    }
    if (!settings) {
        std::fprintf(stderr, "zabro: ignoring %s (%s); it is written afresh at the end\n",
                     ShownPath(path).c_str(), problem.c_str());
        return {};
    }
    return *settings;
}

// The text goes to a temporary file in the same folder, and rename then puts it in place of the
// old one. Until that step the old settings stay untouched.
bool SaveSettings(const std::string& path, const WindowSettings& settings) {
    // With no folder to save in there is nothing to do, and that counts as success.
    if (path.empty()) return true;
    const std::string text = FormatSettings(settings);
    const std::string temporary = path + ".new";
    bool ok = MakeParents(path);
    if (ok) {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose writes out what is still buffered, so its failure counts too. It stands before
        // "&& ok" so that the file is closed even after a failed write.
        if (file) ok = std::fclose(file) == 0 && ok;
        ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(temporary.c_str());
    }
    if (!ok)
        std::fprintf(stderr, "zabro: cannot save the window settings in %s: %s\n", ShownPath(path).c_str(),
                     std::strerror(errno));
    return ok;
}

}  // namespace platform::sdl
