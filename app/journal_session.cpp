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
    std::fprintf(stderr, "zabro: cannot move '%s' away; this game will not be saved\n", shelf.Unfinished().c_str());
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
                      (aside.empty() ? "it stays in " + shelf.Unfinished() + " and this game is not saved"
                                     : "it is kept as " + aside) +
                      "; a new game starts";
        if (aside.empty()) shelf.Drop();   // never write over it
        shelf.ShowNotResumed(what);
        offer.windowClosed = !TellNotResumed(what);
        return offer;
    }
    ResumeAnswer answer = resumeGame ? ResumeAnswer::Yes : AskResume(check);
    if (answer == ResumeAnswer::WindowClosed) {
        offer.windowClosed = true;
        return offer;
    }
    if (answer == ResumeAnswer::No) {
        FileAway(shelf, &JournalShelf::MoveToAbandoned);
        return offer;
    }
    offer.resume = std::move(journal);
    return offer;
}

int PlayJournaled(platform::Host& host, const JournalSettings& settings, const std::optional<Journal>& resumed,
                  JournalWriter& writer) {
    StartFreshRun(settings);
    std::optional<ResumeHost> resuming;
    if (resumed) resuming.emplace(host, resumed->keys);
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
    if (!store.Folder().empty()) writer.AddFile(store.Unfinished(), false, resumed.has_value(), true);
    if (!line.recordPath.empty() && writer.AddFile(line.recordPath, true, false, false) && resumed) {
        // The record holds the whole game: what was played before, then on.
        writer.Close();
        std::string before;
        ReadWholeFile(store.Unfinished(), before);
        if (std::FILE* file = std::fopen(line.recordPath.c_str(), "wb")) {
            std::fwrite(before.data(), 1, before.size(), file);
            std::fclose(file);
        }
        writer.AddFile(store.Unfinished(), false, true, true);
        writer.AddFile(line.recordPath, false, true, false);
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
    ReplayHost replay(window, journal.keys);
    return RunWith(replay);
}

RecordTo::RecordTo(const std::string& path, const JournalSettings& settings) {
    writer_.SetHeader(JournalHeader(settings));
    writer_.AddFile(path, true, false, false);
    platform::SetKeyReadHook([this](const platform::KeyRead& read) { writer_.Append(read); });
}

RecordTo::~RecordTo() { platform::SetKeyReadHook(nullptr); }
