#include "app/web_pad.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/page_pad.h"
#include "hosts/web/web_host.h"
#include "platform/host.h"

namespace pad {
namespace {

// Labels joined by newlines; the page calls back with a button's index.
EM_JS(void, OfferOnPage, (const char* kind, const char* labels, int typing), {
    if (Module.zabroPad) Module.zabroPad.offer(UTF8ToString(kind), UTF8ToString(labels), !!typing);
});

// The texts the game wrote since the last key, each a string literal of the
// game's trace (bytes 128..255 as U+0080..U+00FF), as one JSON array.
EM_JS(void, FunctionKeysOnPage, (const char* labels), {
    if (Module.zabroPad) Module.zabroPad.functionKeys(UTF8ToString(labels));
});

EM_JS(void, WhereOnPage, (const char* text), {
    if (Module.zabroPad) Module.zabroPad.where(UTF8ToString(text));
});

EM_JS(void, SayOnPage, (const char* texts), {
    if (Module.zabroPad) Module.zabroPad.say(UTF8ToString(texts));
});

Offer offered;
std::string written;                  // the texts since the last key read, a JSON array's items
std::unordered_set<std::string> said;   // those texts: a board drawn again says nothing new

std::string Labels(const std::vector<Button>& buttons) {
    std::string labels;
    for (const Button& button : buttons) labels += (labels.empty() ? "" : "\n") + button.label;
    return labels;
}

// The visible texts of the trace: "text page x y font size h v colour "…""
// and "console column row foreground background "…"". Black writing wipes.
void Heard(double, const std::string& line) {
    if (line.starts_with("key ")) {
        written.clear();
        said.clear();
        return;
    }
    const bool graphic = line.starts_with("text "), console = line.starts_with("console ");
    if (!graphic && !console) return;
    const std::size_t quote = line.find('"');
    if (quote == std::string::npos) return;
    std::vector<int> fields;
    for (std::size_t at = line.find(' '); at != std::string::npos && at < quote; at = line.find(' ', at + 1))
        fields.push_back(std::atoi(line.c_str() + at + 1));
    const bool hidden = graphic ? fields.size() > 7 && fields[7] == 0
                                : fields.size() > 3 && fields[2] == fields[3];
    if (hidden) return;
    std::string_view literal(line);
    literal.remove_prefix(quote);
    // Blanks, and the name entry's dots, say nothing.
    if (literal.find_first_not_of(" .\"") == std::string_view::npos) return;
    if (!said.emplace(literal).second) return;
    if (!written.empty()) written += ',';
    written += literal;
}

void KeyWaitBegins() {
    offered = OfferedKeys();
    OfferOnPage(offered.kind.c_str(), Labels(offered.buttons).c_str(), offered.typing ? 1 : 0);
    if (written.empty()) return;
    SayOnPage(("[" + written + "]").c_str());
    written.clear();
    said.clear();
}

}  // namespace

void InstallOnPage() {
    platform::web::SetKeyWaitObserver(KeyWaitBegins);
    platform::SetTraceSink(Heard);
    FunctionKeysOnPage(Labels(FunctionKeys()).c_str());
}

}  // namespace pad

// A tap on one of the prompt's buttons, or on a function key.
extern "C" EMSCRIPTEN_KEEPALIVE void zabro_pad_press(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < pad::offered.buttons.size())
        platform::web::QueuePageKeys(pad::offered.buttons[static_cast<std::size_t>(index)].keys);
}

extern "C" EMSCRIPTEN_KEEPALIVE void zabro_pad_function(int index) {
    const auto& keys = pad::FunctionKeys();
    if (index >= 0 && static_cast<std::size_t>(index) < keys.size())
        platform::web::QueuePageKeys(keys[static_cast<std::size_t>(index)].keys);
}

// Where every token is, said in the live region.
extern "C" EMSCRIPTEN_KEEPALIVE void zabro_where() { pad::WhereOnPage(pad::WhereTokensAre().c_str()); }
