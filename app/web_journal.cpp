// The page's journals in local storage, under "zabro/" and the names the
// window's state folder uses. Storage that is missing or full (a private
// window, a page opened where the browser keeps nothing) costs the journal,
// never the game.
#include "app/web_journal.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/journal.h"
#include "app/journal_session.h"
#include "app/journal_shelf.h"
#include "platform/console.h"

namespace platform::web {
namespace {

// 1 when the page may read and write its local storage.
EM_JS(int, StorageWorks, (), {
    try {
        const probe = "zabro/.probe";
        localStorage.setItem(probe, "");
        localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});

// The bytes of an item's UTF-8 text, -1 when there is no such item.
EM_JS(int, StorageLength, (const char* key), {
    try {
        const text = localStorage.getItem(UTF8ToString(key));
        return text === null ? -1 : lengthBytesUTF8(text);
    } catch (e) {
        return -1;
    }
});

EM_JS(void, StorageRead, (const char* key, char* into, int size), {
    let text = null;
    try {
        text = localStorage.getItem(UTF8ToString(key));
    } catch (e) {
    }
    stringToUTF8(text || "", into, size);
});

// Adds text to the end of an item (a new item when there is none); 0 when
// the browser refused it.
EM_JS(int, StorageAppend, (const char* key, const char* text, int size), {
    try {
        const name = UTF8ToString(key);
        localStorage.setItem(name, (localStorage.getItem(name) || "") + UTF8ToString(text, size));
        return 1;
    } catch (e) {
        return 0;
    }
});

// Sets an item's text; 0 when the browser refused it.
EM_JS(int, StorageWrite, (const char* key, const char* text, int size), {
    try {
        localStorage.setItem(UTF8ToString(key), UTF8ToString(text, size));
        return 1;
    } catch (e) {
        return 0;
    }
});

// Moves an item to a new name, replacing what had it; 0 when it failed.
EM_JS(int, StorageMove, (const char* from, const char* to), {
    try {
        const text = localStorage.getItem(UTF8ToString(from));
        if (text === null) return 0;
        localStorage.setItem(UTF8ToString(to), text);
        localStorage.removeItem(UTF8ToString(from));
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, StorageRemove, (const char* key), {
    try {
        localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});

// One tab of the browser owns the journal, for as long as it is open: 1 when
// it is this one (or the browser has no locks to share), 0 when another has it.
EM_ASYNC_JS(int, OwnJournal, (), {
    if (!navigator.locks) return 1;
    try {
        return await new Promise((resolve) => {
            navigator.locks.request("zabro/journal", {ifAvailable: true}, (lock) => {
                resolve(lock ? 1 : 0);
                // Held until the page goes.
                if (lock) return new Promise(() => {});
            }).catch(() => resolve(1));
        });
    } catch (e) {
        return 1;
    }
});

EM_JS(void, NoticeOnPage, (const char* text), {
    if (Module.setNotice) Module.setNotice(UTF8ToString(text));
});

constexpr std::string_view Prefix = "zabro/";
constexpr const char* UnfinishedName = "unfinished-game";

std::string Key(std::string_view name) { return std::string(Prefix) + std::string(name); }

std::optional<std::string> Item(std::string_view name) {
    std::string key = Key(name);
    int length = StorageLength(key.c_str());
    if (length < 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    StorageRead(key.c_str(), text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// One line on the page and in the browser's console.
void Tell(const std::string& line) {
    std::fprintf(stderr, "zabro: %s\n", line.c_str());
    NoticeOnPage(line.c_str());
}

class PageShelf final : public JournalShelf {
public:
    PageShelf() : kept_(StorageWorks() != 0) {
        if (!kept_) {
            Tell("this game will not be saved: the browser keeps no local storage for this page");
        } else if (!OwnJournal()) {
            kept_ = false;
            Tell("Zabro is open in another tab of this browser, which keeps its game; this game will not be saved");
        }
    }

    bool Kept() const { return kept_; }

    std::string Unfinished() const override { return std::string(UnfinishedName) + " in this browser's storage"; }
    bool HasUnfinished() const override { return kept_ && Item(UnfinishedName).has_value(); }
    std::string ReadUnfinished(Journal& journal) const override {
        std::string key = Key(UnfinishedName);
        if (static_cast<std::size_t>(std::max(StorageLength(key.c_str()), 0)) > headless::LargestKeyScript)
            return std::string(headless::ScriptTooLarge);
        std::optional<std::string> text = Item(UnfinishedName);
        if (!text) return "cannot be read from the browser's storage";
        return ParseJournal(*text, journal);
    }
    bool CutToWholeKeys(std::string_view whole) override {
        std::string key = Key(UnfinishedName);
        return kept_ && StorageWrite(key.c_str(), whole.data(), static_cast<int>(whole.size())) != 0;
    }
    std::string MoveToLastGame() override { return MoveTo("last-game"); }
    std::string MoveToAbandoned() override { return MoveTo("abandoned-game"); }
    std::string MoveAside() override {
        for (int n = 0; n < 10000; ++n) {
            std::string name = "damaged-game";
            if (n > 0) name += '.' + std::to_string(n);
            if (!Item(name)) return MoveTo(name);
        }
        return {};
    }
    void Drop() override { kept_ = false; }
    // The game's screen says it too, and the console has it from there.
    void ShowNotResumed(const std::string& what) override { NoticeOnPage(("zabro: " + what).c_str()); }

    // The journal's next piece; a refusal (the storage is full) is told once
    // and the game goes on unsaved.
    void Append(std::string_view text) {
        if (!kept_) return;
        std::string key = Key(UnfinishedName);
        if (StorageAppend(key.c_str(), text.data(), static_cast<int>(text.size()))) return;
        Tell("the browser's storage refuses the journal; the game goes on without it");
        // What was kept is not the whole game: filed away where it fits,
        // dropped where not, and never offered as unfinished.
        if (MoveAside().empty()) StorageRemove(key.c_str());
        kept_ = false;
    }

private:
    std::string MoveTo(const std::string& name) {
        if (!kept_ || !StorageMove(Key(UnfinishedName).c_str(), Key(name).c_str())) return {};
        return name;
    }

    bool kept_;
};

}  // namespace

int PlayInPage(Host& page, const RandomSettings& address) {
    PageShelf shelf;
    SetHost(&page);
    UnfinishedOffer offer = OfferUnfinished(shelf, false, false);
    SetHost(nullptr);
    if (offer.windowClosed) {   // Ctrl+Pause on the question
        TextMode(CO80);
        page.Finish(0);
        return 0;
    }

    CommandLine line;
    line.seed = address.seed;
    line.deck = address.deck;
    JournalSettings settings = offer.resume ? offer.resume->settings : NewGameSettings(line);
    JournalWriter writer;
    writer.SetHeader(JournalHeader(settings));
    if (shelf.Kept()) writer.AddSink([&shelf](std::string_view text) { shelf.Append(text); }, offer.resume.has_value());
    int status = PlayJournaled(page, settings, offer.resume, writer);
    // A page closed mid-game never gets here: only an ended game is filed.
    if (shelf.HasUnfinished()) shelf.MoveToLastGame();
    return status;
}

}  // namespace platform::web
