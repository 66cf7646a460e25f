// The check of an unfinished journal and the questions around it.
#include "app/resume.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/resume_host.h"
#include "computer/player.h"
#include "dialogs/awaited_answer.h"
#include "frontend/setup.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "rules/game_loop.h"
#include "rules/game_state.h"

namespace {

// Counts the cards drawn over a replay: the deck's counter starts again at
// every reshuffle, which the turn starts reveal (no turn draws 45 cards).
struct DrawCount {
    int passes = 0;
    int last = 0;
    int Total() const { return passes * DeckSize + game.cardsDrawn; }
};
DrawCount drawCount;

void NoteTurnStart() {
    if (game.cardsDrawn < drawCount.last) ++drawCount.passes;
    drawCount.last = game.cardsDrawn;
}

// The questions' box, on a cleared text screen, with the inside as window.
constexpr int BoxLeft = 11, BoxTop = 7, BoxRight = 70, BoxBottom = 18;

void OpenBox() {
    TextMode(CO80);
    Window(1, 1, 80, 25);
    TextBackground(Black);
    ClrScr();
    DrawFrame(BoxLeft, BoxTop, BoxRight, BoxBottom);
    Window(BoxLeft + 1, BoxTop + 1, BoxRight - 1, BoxBottom - 1);
}

// Text at a screen column and row inside the box.
void WriteAt(int column, int row, int colour, const std::string& text) {
    TextColor(colour);
    GotoXY(column - BoxLeft, row - BoxTop);
    Write(text);
}

void WriteInColours(std::initializer_list<std::pair<int, const char*>> parts) {
    for (const auto& [colour, text] : parts) {
        TextColor(colour);
        Write(text);
    }
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool answered = false;

// Runs a screen of questions through the program's own end handling, so a
// closed window (or Ctrl-Break) ends it; false then.
bool RunScreen(void (*screen)()) {
    SetExitProc(nullptr);
    answered = false;
    RunProgram(screen);
    return answered;
}

const JournalCheck* asked = nullptr;
ResumeAnswer answer = ResumeAnswer::No;
std::string notice;

// Text centred in the box on a screen row.
void WriteCentred(int row, int colour, const std::string& text) {
    const int inside = BoxRight - BoxLeft - 1;
    WriteAt(BoxLeft + 1 + (inside - static_cast<int>(text.size())) / 2, row, colour, text);
}

void ResumeQuestion() {
    OpenBox();
    WriteCentred(9, LightMagenta, "A game was left unfinished.");
    std::string players;
    for (const auto& name : asked->players) {
        if (!players.empty()) players += ", ";
        players += name;
    }
    WriteAt(16, 11, LightGray, "Who was playing: ");
    TextColor(White);
    Write(players.empty() ? "nobody yet" : players);
    WriteAt(16, 12, LightGray, "Cards drawn: ");
    TextColor(White);
    WriteNumber(asked->cardsDrawn);
    if (asked->lastKeyLost) WriteAt(16, 13, LightRed, "Its last key was cut off and is lost.");
    WriteAt(16, 16, LightGray, "No keeps it as abandoned-game and starts anew.");
    // The question last: the cursor waits after it.
    WriteAt(16, 14, LightGreen, "Resume this game? ");
    WriteInColours({{Yellow, "[Y]"}, {Cyan, "es"}, {LightGray, "/"}, {Yellow, "n"}, {Cyan, "o"}});
    Awaiting asking(AnswerKind::Letter, "YN");
    for (;;) {
        char key = UpCase(ReadKey());
        if (key == 0) {
            ReadKey();   // an extended key answers nothing
            continue;
        }
        if (key == KeyEnter || key == 'Y') answer = ResumeAnswer::Yes;
        else if (key == 'N') answer = ResumeAnswer::No;
        else continue;
        answered = true;
        return;
    }
}

// What is wrong, between the box's margins: four lines at most, the last
// one cut short when even that is not enough.
constexpr int NoticeLeft = 14, NoticeRight = BoxRight - 3, NoticeTop = 11, NoticeLines = 4;

void NotResumedNotice() {
    OpenBox();
    WriteAt(24, 9, LightMagenta, "The unfinished game cannot be resumed:");
    // The box says itself that a new game starts.
    std::string_view what = notice;
    constexpr std::string_view Starts = "; a new game starts";
    if (what.ends_with(Starts)) what.remove_suffix(Starts.size());
    std::vector<std::string> lines = WrapAtSpaces(what, NoticeRight - NoticeLeft + 1);
    if (lines.size() > NoticeLines) lines.resize(NoticeLines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        WriteAt(NoticeLeft, NoticeTop + static_cast<int>(i), White, lines[i]);
    WriteAt(NoticeLeft, 15, LightGray, "A new game starts.");
    WriteAt(50, 17, Yellow, "<Press any Key>");
    ReadKey();
    answered = true;
}

}  // namespace

std::vector<std::string> WrapAtSpaces(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        std::size_t end = text.find(' ');
        std::string_view word = text.substr(0, end);
        text.remove_prefix(word.size());
        if (word.empty()) break;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        // A word longer than a line is cut where the line ends.
        while (word.size() > width) {
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
            lines.emplace_back(word.substr(0, width));
            word.remove_prefix(width);
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

void StartFreshRun(const JournalSettings& settings) {
    platform::ResetRuntime();
    platform::ConfigureRandom({settings.seed, settings.deck});
    SetExitProc(nullptr);
    SetDirectVideo(true);
    game = GameState{};
    ApplyGameSettings(settings);
    // The computer's chance comes from the game's seed too, so that a
    // resumed game goes on as it would have.
    computer::SetSeed(settings.seed);
}

void ApplyGameSettings(const JournalSettings& settings) {
    for (const auto& [name, value] : settings.more) {
        if (name == "computer" && value.size() == 1 && value[0] >= '0' && value[0] <= '4')
            game.computerRows = static_cast<int16>(value[0] - '0');
        else if (name == "level" && ComputerLevelNamed(value) >= 0)
            game.computerLevel = static_cast<byte>(ComputerLevelNamed(value));
    }
}

JournalCheck CheckJournal(const Journal& journal) {
    JournalCheck check;
    StartFreshRun(journal.settings);
    std::size_t reads = 0;
    platform::SetKeyReadHook([&reads](const platform::KeyRead&) { ++reads; });
    // Replayed as a resume would, up to the live part, which the stand-in
    // host (no keys) stops at its first key wait.
    platform::Host* previous = &platform::CurrentHost();
    platform::SetHost(nullptr);
    ResumeHost replay(platform::CurrentHost(), journal.text, false);
    platform::SetHost(&replay);
    drawCount = {};
    auto* observer = turnStartObserver;
    turnStartObserver = NoteTurnStart;
    RunProgram(RunGame);
    turnStartObserver = observer;
    NoteTurnStart();
    platform::SetHost(previous);
    platform::SetKeyReadHook(nullptr);
    if (!replay.Live() && reads == journal.keyCount)
        check.finished = true;   // e.g. the window closed on the closing screen
    else if (!replay.Live())
        check.wrong = "ends the game before its last key";
    else if (reads != journal.keyCount)
        check.wrong = "does not replay as it was played (" + std::to_string(journal.keyCount - reads) +
                      " of its keys are never read)";
    check.lastKeyLost = journal.lastKeyLost;
    for (int p = 1; p <= std::clamp<int>(game.numberOfPlayers, 0, 4); ++p) check.players.push_back(Player(p).name.str());
    check.cardsDrawn = drawCount.Total();
    StartFreshRun(journal.settings);
    return check;
}

ResumeAnswer AskResume(const JournalCheck& check) {
    asked = &check;
    answer = ResumeAnswer::No;
    bool open = RunScreen(ResumeQuestion);
    asked = nullptr;
    return open ? answer : ResumeAnswer::WindowClosed;
}

bool TellNotResumed(const std::string& what) {
    std::fprintf(stderr, "zabro: %s\n", what.c_str());
    notice = what;
    return RunScreen(NotResumedNotice);
}
