// The window's game with its journal, and the recorded and replayed runs.
#include "app/journal_session.h"

#include <cstdio>
#include <random>

#include "app/command_line.h"
#include "app/journal_store.h"
#include "app/replay_host.h"
#include "app/resume.h"
#include "app/resume_host.h"
#include "platform/console.h"
#include "platform/program.h"
#include "rules/game_loop.h"

namespace {

int RunWith(platform::Host& host) {
    platform::SetHost(&host);
    int status = RunProgram(RunGame);
    host.Finish(status);
    platform::SetHost(nullptr);
    return status;
}

// Files the unfinished journal away before a new game starts; if that fails
// the new game must not write into it, and goes unsaved.
void FileAway(JournalShelf& shelf, std::string (JournalShelf::*move)()) {
    if (!(shelf.*move)().empty()) return;
    std::fprintf(stderr, "zabro: cannot move '%s' away; this game will not be saved\n",
                 platform::ShownPath(shelf.Unfinished()).c_str());
    shelf.Drop();
}

}  // namespace

UnfinishedOffer OfferUnfinished(JournalShelf& shelf, bool newGame, bool resumeGame) {
    UnfinishedOffer offer;
    if (!shelf.HasUnfinished()) return offer;
    if (newGame) {
        FileAway(shelf, &JournalShelf::MoveToAbandoned);
        return offer;
    }
    Journal journal;
    std::string wrong = shelf.ReadUnfinished(journal);
    JournalCheck check;
    if (wrong.empty()) {
        check = CheckJournal(journal);
        wrong = check.wrong;
        if (check.finished) {
            FileAway(shelf, &JournalShelf::MoveToLastGame);
            return offer;
        }
    }
    if (!wrong.empty()) {
        std::string aside = shelf.MoveAside();
        std::string what = "the unfinished game " + wrong + "; " +
                           (aside.empty() ? "it stays in " + platform::ShownPath(shelf.Unfinished()) +
                                                " and this game is not saved"
                                          : "it is kept as " + platform::ShownPath(aside)) +
                           "; a new game starts";
        if (aside.empty()) shelf.Drop();   // never write over it
        shelf.ShowNotResumed(what);
        offer.windowClosed = !TellNotResumed(what);
        return offer;
    }
    // A game that never drew a card (only names typed) is not worth the
    // question: it is kept as abandoned and a new game starts.
    if (!resumeGame && check.cardsDrawn == 0) {
        FileAway(shelf, &JournalShelf::MoveToAbandoned);
        return offer;
    }
    if (journal.lastKeyLost)
        std::fprintf(stderr, "zabro: the unfinished game's journal ends inside a key: that last key is lost\n");
    ResumeAnswer answer = resumeGame ? ResumeAnswer::Yes : AskResume(check);
    if (answer == ResumeAnswer::WindowClosed) {
        offer.windowClosed = true;
        return offer;
    }
    if (answer == ResumeAnswer::No) {
        FileAway(shelf, &JournalShelf::MoveToAbandoned);
        return offer;
    }
    // The cut-off key goes before the game writes on after the whole ones.
    if (journal.lastKeyLost && !shelf.CutToWholeKeys(journal.text.View())) {
        std::fprintf(stderr, "zabro: cannot cut the lost key off '%s'; this game will not be saved\n",
                     platform::ShownPath(shelf.Unfinished()).c_str());
        shelf.Drop();
    }
    offer.resume = std::move(journal);
    return offer;
}

int PlayJournaled(platform::Host& host, const JournalSettings& settings, const std::optional<Journal>& resumed,
                  JournalWriter& writer) {
    StartFreshRun(settings);
    std::optional<ResumeHost> resuming;
    if (resumed) resuming.emplace(host, resumed->text);
    platform::SetKeyReadHook([&](const platform::KeyRead& read) {
        if (!resuming || !resuming->Replaying()) writer.Append(read);
    });
    int status = resuming ? RunWith(*resuming) : RunWith(host);
    platform::SetKeyReadHook(nullptr);
    writer.Close();
    return status;
}

JournalSettings NewGameSettings(const CommandLine& line) {
    JournalSettings settings;
    settings.seed = line.seed ? *line.seed : static_cast<std::uint32_t>(std::random_device{}());
    settings.deck = line.deck;
    if (line.computers > 0) settings.more.emplace_back("computer", std::to_string(line.computers));
    if (line.level != 1) settings.more.emplace_back("level", ComputerLevelNames[line.level]);
    return settings;
}

int PlayInWindow(platform::Host& window, const CommandLine& line) {
    JournalStore store;
    if (std::string problem = store.Open(); !problem.empty()) {
        std::fprintf(stderr, "zabro: this game will not be saved: %s\n", problem.c_str());
        store.Drop();
    }
    platform::SetHost(&window);
    UnfinishedOffer offer = OfferUnfinished(store, line.newGame, line.resumeGame);
    const std::optional<Journal>& resumed = offer.resume;
    platform::SetHost(nullptr);
    if (offer.windowClosed) {
        TextMode(CO80);   // no question is left behind as the closing text
        window.Finish(0);
        return 0;
    }

    JournalSettings settings = resumed ? resumed->settings : NewGameSettings(line);
    JournalWriter writer;
    writer.SetHeader(JournalHeader(settings));
    if (!store.Folder().empty()) writer.AddOwnFile(store.Unfinished(), resumed.has_value());
    // The record holds the whole game: what was played before, then on.
    if (!line.recordPath.empty()) {
        if (resumed) writer.AddFileStartingWith(line.recordPath, resumed->text.View());
        else writer.AddFile(line.recordPath, true, false, false);
    }

    int status = PlayJournaled(window, settings, resumed, writer);
    // A closed window leaves the game to be resumed, and so does a host that
    // ran out of keys (a test's); any other end ends it.
    constexpr int KeysRanOut = 3;
    if (!platform::WindowClosed() && status != KeysRanOut && store.HasUnfinished()) store.MoveToLastGame();
    return status;
}

int ReplayInWindow(platform::Host& window, const Journal& journal, const CommandLine& line) {
    std::optional<RecordTo> record;
    if (!line.recordPath.empty()) record.emplace(line.recordPath, journal.settings);
    StartFreshRun(journal.settings);
    ReplayHost replay(window, journal.text);
    return RunWith(replay);
}

RecordTo::RecordTo(const std::string& path, const JournalSettings& settings) {
    writer_.SetHeader(JournalHeader(settings));
    writer_.AddFile(path, true, false, false);
    platform::SetKeyReadHook([this](const platform::KeyRead& read) { writer_.Append(read); });
}

RecordTo::~RecordTo() { platform::SetKeyReadHook(nullptr); }
