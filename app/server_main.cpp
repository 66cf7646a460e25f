// zabro-server: the tables of online play, and the page, on one port.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/server.h"

namespace {

// Printed as it stands by --help. The defaults it quotes are typed in by hand, so a default
// changed in the options or in main must be changed here as well.
constexpr const char* Usage = R"(Usage: zabro-server [options]
Serves the page at / and the tables of online play at /ws.

Options:
  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; port 0 picks one)
  --state DIR          the tables' folder (default $XDG_STATE_HOME/zabro-server,
                       else ~/.local/state/zabro-server)
  --web DIR            the page's files (default build-web/web beside the build)
  --zabro FILE         the program run as each table's game (default: zabro
                       beside this program)
  --takeover-after S   seconds a person may be gone before the computer takes
                       the seat (default 60)
  --keep-hours H       hours a table nobody is at is kept (default 24)
  --max-tables N       tables at most (default 5000)
  --key-rate N         keys a second one connection may send (default 50,
                       in bursts of twice as many)
  --idle S             seconds a connection may sit at no table (default 30)
  --redis URL          keep the tables in Redis (redis://HOST[:PORT][/DB]), shared
                       with other servers given the same URL; see docs/online-redis.md
  --advertise HOST:PORT  where clients reach this server, told to them so that
                       they move to another server should this one go (with
                       --redis; default the --listen address, unless it is 0.0.0.0 or ::)
  --lease S            seconds a server's hold on a table's game lasts unless
                       renewed (with --redis; default 5): how soon another
                       server takes the tables of one that died
)";

// Gives back the exit status 2, so main can report and leave in one statement, as return Bad(...).
// The text goes to stderr, which keeps stdout for --help.
int Bad(const std::string& what) {
    std::fprintf(stderr, "zabro-server: %s\nTry 'zabro-server --help'.\n", what.c_str());
    return 2;
}

// Takes the text only when the whole of it is a number from 0 up to, but not including, 1e9. That
// bound keeps the later casts to int in range, and the comparisons turn down "nan" and "inf" too.
// out is written even on failure, so read it only after true.
bool Number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // "60s" fails because strtod stops at the s. An empty text needs its own test: there end
    // already points at the closing zero.
    return !text.empty() && end && *end == 0 && out >= 0 && out < 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    server::Options options;
    options.stateDir = server::DefaultStateDir();
    // The link names the running binary however it was started, so the defaults below depend on
    // neither the working directory nor argv[0].
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    options.zabro = (self.parent_path() / "zabro").string();
    // Two levels up: a program at /src/build/zabro-server looks for /src/build-web/web. When that
    // is not there, webDir keeps the value it was constructed with.
    const std::filesystem::path web = self.parent_path().parent_path() / "build-web" / "web";
    if (std::filesystem::exists(web)) options.webDir = web.string();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Every option but --help takes a value, so this one check serves the whole chain below.
        if (i + 1 >= argc) return Bad("option '" + option + "' needs a value");
        const std::string value = argv[++i];
        double number = 0;
        if (option == "--listen") {
            // The last colon splits the value, since an IPv6 address has colons of its own:
            // "[::1]:8080" gives "[::1]" and 8080, and the brackets come off below.
            const auto colon = value.rfind(':');
            if (colon == std::string::npos || !Number(value.substr(colon + 1), number) || number > 65535)
                return Bad("--listen needs ADDR:PORT, not '" + value + "'");
            options.address = value.substr(0, colon);
            if (options.address.size() > 2 && options.address.front() == '[')
                options.address = options.address.substr(1, options.address.size() - 2);
            options.port = static_cast<unsigned short>(number);
        } else if (option == "--state") {
            options.stateDir = value;
        } else if (option == "--web") {
            options.webDir = value;
        } else if (option == "--zabro") {
            options.zabro = value;
        } else if (option == "--takeover-after" && Number(value, number)) {
            options.takeoverSeconds = number;
        } else if (option == "--keep-hours" && Number(value, number)) {
            options.keepHours = number;
        } else if (option == "--max-tables" && Number(value, number) && number >= 1) {
            options.maxTables = static_cast<int>(number);
        } else if (option == "--key-rate" && Number(value, number) && number >= 1) {
            options.keysPerSecond = number;
        } else if (option == "--idle" && Number(value, number)) {
            options.idleSeconds = number;
        } else if (option == "--redis") {
            options.redis = value;
        } else if (option == "--advertise" && value.find(':') != std::string::npos) {
            options.advertise = value;
        } else if (option == "--lease" && Number(value, number) && number >= 0.05 && number <= 3600) {
            // Seconds become whole milliseconds: 0.05 gives 50 and 3600 gives 3600000.
            options.leaseMs = static_cast<int>(number * 1000);
        } else {
            // A known option whose value fails its test falls through to here as well, hence the
            // double wording.
            return Bad("unknown option or bad value: '" + option + " " + value + "'");
        }
    }
    // Checked after the loop, so that a --zabro given anywhere on the line counts, and before the
    // server starts.
    if (access(options.zabro.c_str(), X_OK) != 0) return Bad("cannot run the game program '" + options.zabro + "'");
    return server::Run(options);
}
