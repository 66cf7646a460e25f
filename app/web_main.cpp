// The game as a page: the page hands over its address's settings
// (?seed=N&deck=1,6,10) as arguments; everything else is the game, with
// computer players for the seats Tab gives them, and a journal of every game
// in the browser's storage so that a closed page loses nothing.
#include <emscripten.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "computer/player.h"
#include "platform/host.h"
#include "platform/program.h"
#include "hosts/web/web_host.h"
#include "app/web_journal.h"
#include "app/web_pad.h"
#include "app/web_online.h"

namespace {

EM_JS(void, TellPage, (const char* text), {
    if (Module.setNotice) Module.setNotice(UTF8ToString(text));
});

// The seed and the stacked deck; what is wrong is told on the page and the
// game plays without that setting.
platform::RandomSettings ReadSettings(const std::vector<std::string>& arguments) {
    platform::RandomSettings settings;
    std::string problems;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        const std::string& text = arguments[i + 1];
        if (name == "--seed") {
            std::uint32_t seed = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (error == std::errc() && end == text.data() + text.size() && !text.empty())
                settings.seed = seed;
            else
                problems += "seed needs a whole number from 0 to 4294967295. ";
        } else if (name == "--deck") {
            std::vector<int> cards;
            if (std::string error = platform::ParseDeckList(text, cards); error.empty())
                settings.deck = std::move(cards);
            else
                problems += "deck: " + error + ". ";
        }
    }
    if (!problems.empty()) TellPage(("Ignored in the address: " + problems).c_str());
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A table's page: its game comes from the table's log.
    if (!arguments.empty() && arguments[0] == "--online") return PlayOnlineInPage(platform::web::PageHost(), arguments);
    platform::ResetRuntime();
    const platform::RandomSettings settings = ReadSettings(std::vector<std::string>(argv + 1, argv + argc));
    platform::ConfigureRandom(settings);
    // Tab at the name entry seats a computer player, who types at a pace a
    // person can follow; its chance comes from the seed or the clock.
    computer::Settings computer;
    computer.seed = settings.seed ? *settings.seed : static_cast<std::uint64_t>(emscripten_get_now() * 1000);
    computer.pauseMs = 600;
    computer.fastPauseMs = 300;
    computer::Install(computer);
    pad::InstallOnPage();
    return platform::web::PlayInPage(platform::web::PageHost(), settings);
}
