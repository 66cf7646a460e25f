// A headless session around one dialog: a fresh game record, graphics on,
// the keys of the script, and the trace lines the dialog produced.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "rules/game_state.h"

class DialogTest : public ::testing::Test {
protected:
    // Players ANN (yellow), BOB (green), CY (red), DI (blue), every token in
    // START, sound on, player 1 to move.
    void SetUp() override { NewGame(2); }

    static void NewGame(int players) {
        game = GameState{};
        game.numberOfPlayers = static_cast<int16>(players);
        game.soundOn = 1;
        game.musicOn = 1;
        game.moveAccepted = 1;
        game.currentPlayer = 1;
        game.currentToken = 1;
        const char* names[] = {"", "ANN", "BOB", "CY", "DI"};
        const int colours[] = {0, Yellow, Green, Red, Blue};
        for (int p = 1; p <= 4; ++p) {
            Player(p).name = names[p];
            Player(p).displayName = names[p];
            Player(p).color = static_cast<int16>(colours[p]);
            for (int t = 1; t <= 4; ++t) {
                Token(p, t).label = std::string(1, static_cast<char>('0' + t));
                Player(p).tokenImages[t] = {12, 0, 9, 0};   // a 13 x 10 picture
                Place(p, t, PathStart);
            }
        }
    }

    // Puts a token on a path position: 1 is START, 66 HOME.
    static void Place(int player, int token, int pathPosition) {
        TokenRecord& record = Token(player, token);
        record.pathPosition = static_cast<int16>(pathPosition);
        record.inStart = pathPosition == PathStart;
        record.atHome = pathPosition == PathHome;
        record.boardSquare = static_cast<int16>(
            pathPosition == PathStart ? BoardSquareStart
            : pathPosition == PathHome ? 100 * player + 5 : 0);
    }

    static void Draw(int cardValue, std::string_view cardName) {
        game.cardValue = static_cast<int16>(cardValue);
        game.cardName = cardName;
    }

    // Runs a dialog with the key script; the trace lines it produced (without
    // time stamps) are then in shown, its virtual duration in elapsed.
    void Run(std::string_view keys, const std::function<void()>& dialog) {
        session.reset();   // the old session's end would undo the new one's start
        session = std::make_unique<platform::headless::Session>(keys);
        // The console as the program starts it, whatever window, cursor and
        // colours an earlier test left.
        TextMode(CO80);
        int driver = Detect, mode = 0;
        RegisterBGIdriver(BuiltInEgaVgaDriver());
        RegisterBGIfont(BuiltInTriplexFont());
        InitGraph(driver, mode, "");
        std::size_t first = session->Trace().size();
        start = session->Now();
        dialog();
        elapsed = session->Now() - start;
        shown.clear();
        timed.clear();
        const auto& trace = session->Trace();
        for (std::size_t i = first; i < trace.size(); ++i) {
            std::size_t space = trace[i].find(' ');
            timed.push_back({std::stod(trace[i].substr(0, space)), trace[i].substr(space + 1)});
            shown.push_back(timed.back().line);
        }
    }

    int Count(std::string_view line) const {
        return static_cast<int>(std::count(shown.begin(), shown.end(), line));
    }
    bool Has(std::string_view line) const { return Count(line) > 0; }
    // Lines of one kind ("text", "bar", "console", "tone", "key", ...).
    std::vector<std::string> Kind(std::string_view kind) const {
        std::vector<std::string> lines;
        std::string prefix = std::string(kind) + " ";
        for (const auto& line : shown)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
    // True when the lines appear in this order (others may come between).
    bool InOrder(const std::vector<std::string>& lines) const {
        auto at = shown.begin();
        for (const auto& line : lines) {
            at = std::find(at, shown.end(), line);
            if (at == shown.end()) return false;
            ++at;
        }
        return true;
    }
    // Virtual time of the first line equal to this one (-1 when absent).
    double TimeOf(std::string_view line) const {
        for (const auto& entry : timed)
            if (entry.line == line) return entry.t;
        return -1;
    }

public:
    // A text line as traced: page 0, Triplex.
    static std::string Text(int x, int y, int size, int h, int colour, std::string_view s) {
        return "text 0 " + std::to_string(x) + " " + std::to_string(y) + " 1 " +
               std::to_string(size) + " " + std::to_string(h) + " 1 " + std::to_string(colour) +
               " \"" + std::string(s) + "\"";
    }
    static std::string Centre(int x, int y, int size, int colour, std::string_view s) {
        return Text(x, y, size, 1, colour, s);
    }
    static std::string Left(int x, int y, int size, int colour, std::string_view s) {
        return Text(x, y, size, 0, colour, s);
    }
    // A key read, or thrown away, as traced: by its character code.
    static std::string Key(char c) { return "key " + std::to_string(static_cast<unsigned char>(c)); }
    static std::string Discard(char c) {
        return "discard " + std::to_string(static_cast<unsigned char>(c));
    }
    static std::string Console(int x, int y, int colour, std::string_view s) {
        return "console " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(colour) + " 0 \"" + std::string(s) + "\"";
    }
    static std::string Bar(int x1, int y1, int x2, int y2, int colour) {
        return "bar 0 " + std::to_string(x1) + " " + std::to_string(y1) + " " +
               std::to_string(x2) + " " + std::to_string(y2) + " " + std::to_string(colour);
    }

protected:
    struct TimedLine {
        double t;
        std::string line;
    };
    std::unique_ptr<platform::headless::Session> session;
    std::vector<std::string> shown;
    std::vector<TimedLine> timed;
    double start = 0;     // virtual time when the dialog began
    double elapsed = 0;
};
