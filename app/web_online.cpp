// The page at an online table: the page's script (online.js) keeps the
// WebSocket and hands every message over here; the game's keys for this
// seat go back through it. The game itself runs as in the program, through
// the same table host.
#include "app/web_online.h"

#include <emscripten.h>

#include <deque>
#include <string>

#include "app/online_host.h"

namespace {

std::deque<std::string> arrived;

EM_JS(void, SendToTable, (const char* text), {
    if (Module.onlineSend) Module.onlineSend(UTF8ToString(text));
});

EM_JS(int, TableClosed, (), {
    return Module.onlineClosed && Module.onlineClosed() ? 1 : 0;
});

EM_JS(void, ReconnectTable, (const char* hello), {
    if (Module.onlineReconnect) Module.onlineReconnect(UTF8ToString(hello));
});

EM_JS(void, ReportStanding, (double read, int seat, double after), {
    if (Module.online) Module.online.standing = {read: read, awaits: seat, after: after};
});

EM_JS(void, ShowOnPage, (const char* text), {
    if (Module.setNotice) Module.setNotice(UTF8ToString(text));
});

class PageLink final : public TableLink {
public:
    explicit PageLink(platform::Host& page) : page_(page) {}
    void Send(const nlohmann::json& message) override { SendToTable(message.dump().c_str()); }
    std::optional<nlohmann::json> Next(int waitMs) override {
        if (arrived.empty() && waitMs > 0) page_.SleepUntil(page_.Now() + waitMs);   // the page is served meanwhile
        if (arrived.empty()) return std::nullopt;
        nlohmann::json message = nlohmann::json::parse(arrived.front(), nullptr, false);
        arrived.pop_front();
        if (message.is_discarded()) return std::nullopt;
        return message;
    }
    bool Closed() override { return arrived.empty() && TableClosed() != 0; }
    std::string CloseReason() override { return "the connection to the server broke"; }
    // The page's script tries again with backoff, and says so above the canvas.
    bool Reconnect(const nlohmann::json& hello) override {
        ReconnectTable(hello.dump().c_str());
        return true;
    }

private:
    platform::Host& page_;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void zabro_online_receive(const char* text) { arrived.emplace_back(text); }

void SayOnline(const std::string& line) { ShowOnPage(line.c_str()); }

int PlayOnlineInPage(platform::Host& page, const std::vector<std::string>& arguments) {
    // --online CODE SEAT CRED [open]: the page's script has had its welcome.
    if (arguments.size() < 4) return 2;
    OnlineOptions options;
    options.headless = false;
    options.catchUpFast = true;
    options.open = arguments.size() > 4 && arguments[4] == "open";
    options.standing = [](long long read, int seat, long long after) {
        ReportStanding(static_cast<double>(read), seat, static_cast<double>(after));
    };
    SeatCredential credential{arguments[1], std::atoi(arguments[2].c_str()), arguments[3]};
    PageLink link(page);
    return PlayTable(options, page, link, credential, {});
}
