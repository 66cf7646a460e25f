// Command-line parsing. Every mistake is found before anything is drawn or
// written, so a bad call leaves no traces behind.
#include "app/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hosts/headless/output_file.h"
#include "online/protocol.h"
#include "platform/host.h"

namespace {

// The --scale check and its error message both take the limit from here. The usage text writes
// 1..8 by hand and has to change along with it.
constexpr int LargestScale = 8;

// Reads a whole number in first..last written in plain decimal digits.
template <typename Number>
bool ParseNumber(const std::string& text, unsigned long long first, unsigned long long last,
                 Number& value) {
    // Twenty characters are enough for the largest 64-bit number, 18446744073709551615. Leading
    // zeros are accepted but count towards the twenty, so "007" gives 7.
    if (text.empty() || text.size() > 20) return false;
    unsigned long long result = 0;
    for (char c : text) {
        // Digits only: a sign, a space or a decimal point makes the whole text fail.
        if (c < '0' || c > '9') return false;
        // The bound works out to 1844674407370955160. Ten times that plus nine is
        // 18446744073709551609, which still fits, so the next line cannot wrap round and bring a
        // huge number back into range.
        if (result > (~0ull - 9) / 10) return false;
        result = result * 10 + static_cast<unsigned>(c - '0');
    }
    if (result < first || result > last) return false;
    // Written only on success, so a refused text leaves the caller's variable as it was. The
    // caller's last must fit Number, or this cast would cut the value.
    value = static_cast<Number>(result);
    return true;
}

// Reads the text of a key file; a file on disk is mapped rather than read.
bool ReadKeyFile(const std::string& path, platform::headless::ScriptText& script, std::string& error) {
    const std::string wrong = platform::headless::ReadScriptFile(path, script);
    if (wrong.empty()) return true;
    // This reason is worded to follow the file's name directly; the others are put after "cannot
    // read".
    if (wrong == platform::headless::ScriptTooLarge)
        error = "key file '" + platform::ShownPath(path) + "' " + wrong;
    else
        error = "cannot read key file '" + platform::ShownPath(path) + "': " + wrong;
    return false;
}

// Two outputs, or an output and the key file, naming one file would
// overwrite each other (or the script). A character device such as /dev/null
// may take several outputs: nothing is destroyed there.
std::string SharedFile(const CommandLine& line, const std::optional<std::string>& keysFile) {
    // Lists the files the command line names, then compares them by identity rather than by the
    // text of their paths. Returns the complaint about the first clashing pair, or "" when there
    // is none.
    struct Named {
        const char* option;
        const std::string* path;
    };
    std::vector<Named> files;
    // "-" stands for standard input, so there is no file to clash with.
    if (keysFile && *keysFile != "-") files.push_back({"--keys", &*keysFile});
    if (!line.replayPath.empty()) files.push_back({"--replay", &line.replayPath});
    // The order here sets the order in the message: one name given to --audio and --trace is
    // reported as "--trace and --audio", whichever was typed first.
    for (Named output : {Named{"--trace", &line.tracePath}, Named{"--screenshot", &line.screenshotPath},
                         Named{"--audio", &line.audioPath}, Named{"--state-out", &line.statePath},
                         Named{"--record", &line.recordPath}})
        if (!output.path->empty()) files.push_back(output);
    if (files.size() < 2) return {};   // one file shares with nothing
    std::vector<platform::headless::FileIdentity> identities;
    // identities[n] belongs to files[n]; the loops below need the two lists to stay in step.
    for (const Named& file : files) identities.push_back(platform::headless::IdentifyFile(*file.path));
    for (std::size_t a = 0; a < files.size(); ++a)
        for (std::size_t b = a + 1; b < files.size(); ++b)
            if (identities[a] == identities[b] && !identities[a].characterDevice)
                return std::string(files[a].option) + " and " + files[b].option + " name the same file '" +
                       platform::ShownPath(*files[b].path) + "'";
    return {};
}

}  // namespace

// Works in three steps: the loop takes the options one by one and stops at the first bad one, then
// the combinations are checked, and last the key script is read and checked. The arguments must
// come without the program's name, which would be refused as an unexpected argument. After an
// error, line may be partly filled and is not to be used.
std::string ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
    std::optional<std::string> keysFile, keysText;
    // Options that work only in one mode are noted here in the order typed, because --headless or
    // --join may still follow them. The checks after the loop name the first one noted.
    std::vector<std::string> headlessOnly, windowOnly, online;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> attached;   // --option=value
        if (argument.starts_with("--")) {
            if (auto equals = argument.find('='); equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        // Fetches the option's value, attached or from the next argument, and returns a complaint
        // when there is neither. Call it once per option: it moves i past the argument it takes,
        // so the loop does not read that one as an option.
        auto value = [&](std::string& out) -> std::string {
            if (attached) {
                out = *attached;
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, which is what lets "--keys -"
                // name standard input.
                out = arguments[++i];
            } else {
                return "option '" + argument + "' needs a value";
            }
            return {};
        };
        auto noValue = [&]() -> std::string {
            // Refuses "--headless=yes" and the like, where the attached text would otherwise be
            // dropped without a word.
            return attached ? "option '" + argument + "' takes no value" : std::string();
        };
        std::string text, error;
        if (argument == "--help" || argument == "-h") {
            if (error = noValue(); error.empty()) line.help = true;
        } else if (argument == "--version") {
            // The loop goes on after --version and --help, so "--version --bogus" is still an
            // error.
            if (error = noValue(); error.empty()) line.version = true;
        } else if (argument == "--headless") {
            error = noValue();
            line.headless = true;
        } else if (argument == "--fullscreen") {
            error = noValue();
            line.fullscreen = true;
            windowOnly.push_back(argument);
        } else if (argument == "--scale") {
            int scale = 0;
            // The && keeps ParseNumber from running when the value is missing, so that complaint
            // is not replaced by one about an empty number.
            if (error = value(text); error.empty() && !ParseNumber(text, 1, LargestScale, scale))
                error = "--scale needs a whole number from 1 to " + std::to_string(LargestScale) +
                        ", not '" + platform::ShownToken(text) + "'";
            // A refused number is stored as 0, but the error check at the end of the loop returns
            // before it can be used.
            line.scale = scale;
            windowOnly.push_back(argument);
        } else if (argument == "--seed") {
            std::uint32_t seed = 0;
            if (error = value(text); error.empty() && !ParseNumber(text, 0, 4294967295ull, seed))
                error = "--seed needs a whole number from 0 to 4294967295, not '" + platform::ShownToken(text) + "'";
            // An optional, so that --seed 0 differs from no seed at all; the tests of line.seed
            // further down ask whether one was given, not whether it is nonzero.
            line.seed = seed;
        } else if (argument == "--deck") {
            if (error = value(text); error.empty()) {
                if (std::string wrong = platform::ParseDeckList(text, line.deck); !wrong.empty())
                    error = "--deck: " + wrong;
            }
        } else if (argument == "--keys" || argument == "--keys-text") {
            if (error = value(text); error.empty()) {
                // Both are optionals, so even an empty --keys-text counts as the one script
                // allowed.
                if (keysFile || keysText)
                    error = "only one key script: --keys or --keys-text, once";
                else
                    (argument == "--keys" ? keysFile : keysText) = text;
            }
            headlessOnly.push_back(argument);
        } else if (argument == "--screenshot" || argument == "--trace" || argument == "--audio" ||
                   argument == "--state-out") {
            // An empty name is refused because an empty path later means that the option was not
            // given, and the output would silently be left out.
            if (error = value(text); error.empty() && text.empty())
                error = "option '" + argument + "' needs a file name";
            std::string& path = argument == "--screenshot" ? line.screenshotPath
                              : argument == "--trace"      ? line.tracePath
                              : argument == "--audio"      ? line.audioPath
                                                           : line.statePath;
            // When an option is repeated, its last file name wins.
            path = text;
            headlessOnly.push_back(argument);
        } else if (argument == "--new" || argument == "--resume") {
            error = noValue();
            (argument == "--new" ? line.newGame : line.resumeGame) = true;
            windowOnly.push_back(argument);
        } else if (argument == "--record" || argument == "--replay") {
            // These two go into neither list, since a journal can be recorded or replayed in the
            // window and headless alike.
            if (error = value(text); error.empty() && text.empty())
                error = "option '" + argument + "' needs a file name";
            (argument == "--record" ? line.recordPath : line.replayPath) = text;
        } else if (argument == "--computer") {
            // Not noted as an online option: computer players also sit in games at one keyboard.
            if (error = value(text); error.empty() && !ParseNumber(text, 0, 4, line.computers))
                error = "--computer needs a number of players from 0 to 4, not '" + platform::ShownToken(text) + "'";
        } else if (argument == "--level") {
            if (error = value(text); error.empty()) {
                // The names must match exactly, so "Hard" is refused. levelGiven tells a typed
                // "normal" from the default, which is the same level 1.
                if (const int level = ComputerLevelNamed(text); level >= 0)
                    line.level = level, line.levelGiven = true;
                else
                    error = "--level needs easy, normal or hard, not '" + platform::ShownToken(text) + "'";
            }
        } else if (argument == "--join" || argument == "--server") {
            if (error = value(text); error.empty() && text.empty()) error = "option '" + argument + "' needs an address";
            (argument == "--join" ? line.joinUrl : line.serverUrl) = text;
            online.push_back(argument);
        } else if (argument == "--open-table" || argument == "--watch" || argument == "--replica") {
            error = noValue();
            (argument == "--open-table" ? line.openTable : argument == "--watch" ? line.watch : line.replica) = true;
            // --replica is left out because its own check below asks for --headless, not for a
            // table.
            if (argument != "--replica") online.push_back(argument);
        } else if (argument == "--name") {
            if (error = value(text); error.empty()) {
                if (std::string wrong = online::CheckName(text); !wrong.empty()) error = "--name: " + wrong;
            }
            line.name = text;
            online.push_back(argument);
        } else if (argument == "--keys-sent") {
            if (error = value(text); error.empty() && text.empty()) error = "option '" + argument + "' needs a file name";
            line.keysSentPath = text;
            online.push_back(argument);
            // Listed twice because it needs both a table and --headless. With neither, the
            // complaint is about --headless, which is checked first.
            headlessOnly.push_back(argument);
        } else if (argument == "--seats") {
            if (error = value(text); error.empty() && !ParseNumber(text, 2, 4, line.seats))
                error = "--seats needs a number of seats from 2 to 4, not '" + text + "'";
            online.push_back(argument);
        } else if (argument == "--slides" || argument == "--fast") {
            if (error = value(text); error.empty() && text != "on" && text != "off")
                error = "option '" + argument + "' needs on or off, not '" + text + "'";
            (argument == "--slides" ? line.slides : line.fast) = text == "on";
            online.push_back(argument);
        } else if (argument.starts_with("-") && argument != "-") {
            error = "unknown option '" + platform::ShownToken(argument) + "'";
        } else {
            error = "unexpected argument '" + platform::ShownToken(argument) + "'";
        }
        // The one way out for every branch above, so the leftmost mistake is the one reported.
        if (!error.empty()) return error;
    }
    // Help and version act only once every option has been checked, and
    // then read no key script.
    if (line.help || line.version) return {};
    if (!line.headless && !headlessOnly.empty()) return headlessOnly.front() + " needs --headless";
    if (line.headless && !windowOnly.empty())
        return windowOnly.front() + " is for the window, not --headless";
    if (line.newGame && line.resumeGame) return "--new and --resume exclude each other";
    // An empty --join was refused in the loop, so a nonempty address means the option was given.
    const bool atTable = !line.joinUrl.empty() || line.openTable;
    // With "--name Ann" alone this gives "--name needs --join or --open-table".
    if (!atTable && !online.empty()) return online.front() + " needs --join or --open-table";
    if (atTable) {
        if (!line.joinUrl.empty() && line.openTable) return "--join and --open-table exclude each other";
        // Either --join or --open-table is present here, but not both, so ruling out the second
        // leaves --watch with --join alone.
        if (line.openTable && line.watch) return "--watch is for --join";
        if (!line.replayPath.empty() || !line.recordPath.empty() || line.seed || !line.deck.empty())
            return "a table deals its own game: no --seed, --deck, --record or --replay with it";
        // The computer takes the last seats, and one must remain: with the default two seats,
        // --computer 1 passes and --computer 2 is refused. With --join the number is not compared,
        // as seats is used only for opening a table.
        if (line.openTable && line.computers >= line.seats) return "--computer leaves no seat for a person";
    }
    if (line.replica && !line.headless) return "--replica needs --headless";
    if (!line.replayPath.empty()) {
        if (keysFile || keysText) return "--replay plays its own keys: no --keys or --keys-text with it";
        if (line.seed || !line.deck.empty()) return "--replay takes the seed and deck from its journal";
        if (line.newGame || line.resumeGame) return "--replay plays a journal, not a new or resumed game";
    }
    // Done before the key script is read, so a clash is reported without waiting for a large file
    // or for standard input.
    if (std::string error = SharedFile(line, keysFile); !error.empty()) return error;
    platform::headless::ScriptText script;
    if (keysText) {
        // The size is checked before the text is copied into the script. A key file has its limit
        // applied by ReadScriptFile instead.
        if (keysText->size() > platform::headless::LargestKeyScript) return "the key script is larger than 64 MiB";
        script = platform::headless::ScriptText(*keysText);
    }
    if (keysFile) {
        std::string error;
        if (!ReadKeyFile(*keysFile, script, error)) return error;
    }
    // Runs over the whole script, so a bad key name at its very end is found before the game
    // starts.
    if (std::string error = platform::headless::CheckKeyScript(script.View()); !error.empty())
        return "bad key script: " + error;
    // Reached only by a script that passed, so line never holds an unchecked one.
    line.keyScript = std::move(script);
    return {};
}

// Expects a command line that ParseCommandLine has accepted, since that is where outputs sharing a
// file are refused. The files of --record and --keys-sent are not opened here.
std::string OpenOutputFiles(const CommandLine& line, platform::headless::HeadlessOptions& outputs) {
    using platform::headless::OutputFile;
    // Pairs each path with the place in outputs its file goes to, so one loop serves all four.
    struct Output {
        const std::string* path;
        std::unique_ptr<OutputFile>* file;
    };
    // On a failure the outputs opened so far are dropped, which removes
    // their temporary files: nothing is left behind.
    for (Output output : {Output{&line.tracePath, &outputs.trace}, Output{&line.screenshotPath, &outputs.screenshot},
                          Output{&line.audioPath, &outputs.audio}, Output{&line.statePath, &outputs.state}}) {
        // An output that was not asked for keeps its pointer as it was.
        if (output.path->empty()) continue;
        std::string error;
        *output.file = OutputFile::Open(*output.path, error);
        if (!*output.file) {
            // All four are reset, whichever one failed; resetting an empty pointer does nothing.
            outputs.trace.reset(), outputs.screenshot.reset(), outputs.audio.reset(), outputs.state.reset();
            return error;
        }
    }
    // The speaker is recorded only when --audio has given it a file to go to.
    outputs.recordSpeaker = outputs.audio != nullptr;
    return {};
}

// The limits and defaults in this text are written out by hand, so a change to a check in
// ParseCommandLine or to a default in CommandLine has to be made here as well.
std::string UsageText() {
    // The raw string ends at the first closing parenthesis followed directly by a double quote, so
    // the text itself must not contain that pair.
    return R"(Usage: zabro [options]
A hot-seat board game for two to four players at one keyboard.

Options:
  --help              show this help and exit
  --version           show the version and exit
  --seed N            seed every shuffle from N (0..4294967295) instead of
                      the clock, so the same seed and keys play the same game
  --deck LIST         stack the deck: comma-separated card indices 1..45 in
                      draw order, 45 per pass (entries 46..90 are the second
                      pass); a pass given in part is completed at random
  --computer N        the computer plays the last N seats (0..4): their rows
                      of the name entry are filled in, after the names typed
                      (an empty row ends the typed names)
  --level LEVEL       the computer's level: easy, normal (the default) or
                      hard, which plans ahead over the cards still to come;
                      in the name entry Tab again on a computer's row
                      changes that seat's level
  --fullscreen        play in a full-screen window
  --scale N           window size as N times 640 x 480 (1..8)
  --headless          no window and no audio device: virtual clock, scripted
                      keys
  --new               start a new game even if one was left unfinished (the
                      window keeps a journal of every game to resume it)
  --resume            resume an unfinished game without asking
  --record FILE       also write the game's journal to FILE
  --replay FILE       play a journal back: in the window at a watchable pace
                      (any key steps on, Esc ends), or headless like --keys

Online play (see docs/online.md):
  --join URL          sit down at the table of this link
                      (http://HOST:PORT/?table=CODE); a seat kept from
                      before is taken again
  --watch             with --join: watch without a seat
  --open-table        open a table at --server and print its link; the game
                      starts once every person's seat is taken
  --server URL        the server for --open-table (default
                      http://127.0.0.1:8080/)
  --name NAME         the name to sit down with (1..10 characters)
  --seats N           --open-table: seats at the table (2..4, default 2)
  --computer N        --open-table: the computer plays the last N seats
  --level LEVEL       the computer's level; with --join (headless), the
                      computer also types this seat's keys once --keys run out
  --slides on|off, --fast on|off
                      --open-table: the answers to the game's two options
  --keys-sent FILE    headless: each key sent to the table, a line "N KEY"
                      (N: the log's keys read before it)

Headless options:
  --keys FILE         the key script ('-' reads standard input)
  --keys-text TEXT    the key script given inline
  --screenshot FILE   PNG of the visible screen, written when the run stops
  --trace FILE        the event trace, written as the run goes
  --audio FILE        WAV (44,100 Hz, mono, 16-bit) of the speaker output
  --state-out FILE    the game state as JSON, written when the run stops

Key script: every character is one key press, except {Enter} {Esc}
{Backspace} {Tab} {Ctrl-C} {F1}..{F10} {Up} {Down} {Left} {Right},
{Break} (Ctrl-Break), {ahead} (the next key is typed ahead) and {{ for '{'.
Line ends are ignored; a script may be up to 64 MiB. A journal also uses
{Home} {End} {PgUp} {PgDn} {Ins} {Del}, {Ctrl-A}..{Ctrl-Z}, and {# remarks}
for its settings.

Outputs are written whole or not at all: each goes to a temporary file
beside the name given and takes that name only when complete (a device or
FIFO is written in place). Two outputs, or an output and the key file, may
not name the same file. SIGTERM, SIGINT or SIGHUP stops a headless run; the
outputs are written with what it has, the trace last.

Journals of window games are kept in $XDG_STATE_HOME/zabro (else
~/.local/state/zabro): unfinished-game, last-game, abandoned-game.

Exit status: 0 at every normal end, 2 bad usage, 3 the key script ran out
(headless), 4 an output (or the text of --help or --version) could not be
written completely, or a WAV would pass 4 GiB, 128+N the run was stopped by
signal N (129 SIGHUP, 130 SIGINT, 143 SIGTERM), otherwise the number of the
run-time error.
)";
}
