// The text console: the 80 x 25 colour text screen with a window, a cursor and
// a text attribute. In graphics mode, with direct video off, writes go the
// way the video BIOS takes them: each character is drawn into its 8 x 14 cell
// on page 0, whatever page is active.
#include "platform/console.h"

#include <string>

#include "platform/host.h"
#include "platform/surface.h"

namespace {

using platform::surface::Columns;
using platform::surface::Rows;
using platform::surface::TextCell;

struct ConsoleState {
    int left = 1, top = 1, right = Columns, bottom = Rows;  // the window, screen cells
    int x = 1, y = 1;                                       // the cursor, screen cells
    std::uint8_t attr = 0x07;                               // blink | background | foreground
    bool directVideo = true;
};
ConsoleState console;

int Foreground() { return console.attr & 15; }
int Background() { return (console.attr >> 4) & 7; }

std::string Fields(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += ' ' + std::to_string(v);
    return s;
}

// Through the BIOS in graphics mode the characters land on page 0; otherwise
// (text mode, or direct writes to the text memory) on the text screen.
bool OnGraphicsPage() { return platform::surface::DisplayState().graphicsMode && !console.directVideo; }

auto& Text() { return platform::surface::DisplayState().text; }

void PutCell(int column, int row, std::uint8_t ch) {
    if (OnGraphicsPage()) {
        platform::surface::DrawCellChar(column, row, ch, Foreground());
        return;
    }
    Text()[row - 1][column - 1] = TextCell{ch, console.attr};
    platform::surface::TextChanged();
}

void ClearCells(int x1, int y1, int x2, int y2) {
    if (OnGraphicsPage()) {
        platform::surface::FillCells(x1, y1, x2, y2, Background());
        return;
    }
    for (int row = y1; row <= y2; ++row)
        for (int column = x1; column <= x2; ++column) Text()[row - 1][column - 1] = TextCell{' ', console.attr};
    platform::surface::TextChanged();
}

void ScrollUp() {
    if (OnGraphicsPage()) {
        platform::surface::ScrollCellsUp(console.left, console.top, console.right, console.bottom, Background());
        return;
    }
    for (int row = console.top; row < console.bottom; ++row)
        for (int column = console.left; column <= console.right; ++column)
            Text()[row - 1][column - 1] = Text()[row][column - 1];
    ClearCells(console.left, console.bottom, console.right, console.bottom);
}

void LineFeed() {
    if (console.y < console.bottom) ++console.y;
    else ScrollUp();
}

// The text mode shows its cursor where the console's is.
void SyncCursor() {
    auto& display = platform::surface::DisplayState();
    if (display.cursorColumn == console.x && display.cursorRow == console.y) return;
    display.cursorColumn = console.x;
    display.cursorRow = console.y;
    platform::surface::TextChanged();
}

// Characters written in one go on one row make one trace event.
class Run {
public:
    ~Run() { Flush(); }
    void Add(int column, int row, char ch) {
        if (!platform::Tracing()) return;
        if (text_.empty()) column_ = column, row_ = row;
        text_ += ch;
    }
    void Flush() {
        if (text_.empty()) return;
        platform::TraceEvent("console" + Fields({column_, row_, Foreground(), Background()}) + ' ' +
                             platform::TraceString(text_));
        text_.clear();
    }

private:
    std::string text_;
    int column_ = 0, row_ = 0;
};

}  // namespace

void TextMode(int) {
    console = ConsoleState{.directVideo = console.directVideo};
    for (auto& row : Text())
        for (auto& cell : row) cell = TextCell{};
    platform::surface::EnterTextMode();
    SyncCursor();
    if (platform::Tracing()) platform::TraceEvent("textmode");
}

void Window(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > Columns || y2 > Rows || x1 > x2 || y1 > y2) return;
    console.left = x1, console.top = y1, console.right = x2, console.bottom = y2;
    console.x = x1, console.y = y1;
    SyncCursor();
    if (platform::Tracing()) platform::TraceEvent("window" + Fields({x1, y1, x2, y2}));
}

void ClrScr() {
    if (platform::Tracing())
        platform::TraceEvent("clear" + Fields({console.left, console.top, console.right, console.bottom, Background()}));
    ClearCells(console.left, console.top, console.right, console.bottom);
    console.x = console.left, console.y = console.top;
    SyncCursor();
}

void ClrEol() {
    if (platform::Tracing())
        platform::TraceEvent("clear" + Fields({console.x, console.y, console.right, console.y, Background()}));
    ClearCells(console.x, console.y, console.right, console.y);
}

void GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > console.right - console.left + 1 || y > console.bottom - console.top + 1) return;
    console.x = console.left + x - 1;
    console.y = console.top + y - 1;
    SyncCursor();
}

int WhereX() { return console.x - console.left + 1; }
int WhereY() { return console.y - console.top + 1; }

void TextColor(int colour) { console.attr = static_cast<std::uint8_t>((console.attr & 0x70) | (colour & 0x8F)); }

void TextBackground(int colour) {
    console.attr = static_cast<std::uint8_t>((console.attr & 0x8F) | ((colour & 7) << 4));
}

void Write(std::string_view text) {
    Run run;
    for (char ch : text) {
        switch (ch) {
            case '\r':
                run.Flush();
                console.x = console.left;
                break;
            case '\n':
                run.Flush();
                LineFeed();
                break;
            case '\b':
                run.Flush();
                if (console.x > console.left) --console.x;
                break;
            case '\a':
                run.Flush();
                break;
            default:
                run.Add(console.x, console.y, ch);
                PutCell(console.x, console.y, static_cast<std::uint8_t>(ch));
                if (++console.x > console.right) {
                    // Writing the window's last column wraps at once, and on
                    // its last row scrolls the window.
                    run.Flush();
                    console.x = console.left;
                    LineFeed();
                }
        }
    }
    SyncCursor();
}

void WriteChar(char c) { Write(std::string_view(&c, 1)); }

void WriteNumber(long value) { Write(std::to_string(value)); }

void WriteLn(std::string_view text) { Write(std::string(text) + "\r\n"); }

void SetDirectVideo(bool on) { console.directVideo = on; }
