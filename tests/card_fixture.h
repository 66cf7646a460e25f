// A headless session around one special-card turn: the dialog fixture with
// tokens placed on real board squares, and the outcome of a scripted turn.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "presentation/board.h"
#include "rules/board_paths.h"
#include "tests/dialog_fixture.h"

// A token by board square: 1..60 the track, 100 x player + k its safety
// zone (path 61 + k).
struct At {
    int player, token, square;
};

class CardTest : public DialogTest {
protected:
    static void PutOn(const At& at) {
        const int path = at.square >= 100 ? 61 + at.square % 100 : PathOnSquare(at.player, at.square);
        Put(at.player, at.token, path);
    }
    static void ExpectOn(const At& at) {
        const TokenRecord& token = Token(at.player, at.token);
        EXPECT_EQ(token.boardSquare, at.square) << "player " << at.player << " token " << at.token;
        if (at.square <= 60) {
            EXPECT_EQ(token.pathPosition, PathOnSquare(at.player, at.square))
                << "player " << at.player << " token " << at.token;
        }
        EXPECT_EQ(token.inStart, at.square == BoardSquareStart ? 1 : 0)
            << "player " << at.player << " token " << at.token;
    }

    // A token on a path position of its player (1 START, 66 HOME) with the
    // board square that belongs to it.
    static void Put(int player, int token, int path) {
        TokenRecord& record = Token(player, token);
        record.pathPosition = static_cast<int16>(path);
        record.boardSquare = static_cast<int16>(BoardSquareOfPath(player, path));
        record.inStart = path == PathStart;
        record.atHome = path == PathHome;
    }
    static void PutAll(int player, std::array<int, 4> paths) {
        for (int t = 1; t <= 4; ++t) Put(player, t, paths[t - 1]);
    }
    static std::array<int, 4> PathsOf(int player) {
        std::array<int, 4> paths{};
        for (int t = 1; t <= 4; ++t) paths[t - 1] = Token(player, t).pathPosition;
        return paths;
    }
    // The path position of a player's token that stands on a board square.
    static int PathOnSquare(int player, int boardSquare) {
        for (int path = 0; path <= 60; ++path)
            if (path != 1 && BoardSquareOfPath(player, path) == boardSquare) return path;
        return -1;
    }

    // Plays one turn of the card for player 1 with the key script, which the
    // turn must use up: a dialogue that asks for more keys than the script
    // holds ends the run, one that finishes early leaves keys unread.
    void Play(int cardValue, std::string_view cardName, std::string_view keys,
              const std::function<void()>& handler) {
        game.currentPlayer = 1;
        game.currentToken = 1;
        Draw(cardValue, cardName);
        Run(keys, [&] {
            SaveBoardSnapshot();
            try {
                handler();
            } catch (const platform::ScriptExhausted&) {
                ADD_FAILURE() << "the turn still waits for a key after \"" << keys << "\"";
            }
        });
        EXPECT_EQ(Kind("key").size(), ScriptKeys(keys)) << "keys read of \"" << keys << "\"";
        EXPECT_EQ(game.currentPlayer, 1);
    }

    // The number of key presses in a key script ("{Enter}" and "é" are one,
    // "{ahead}" none).
    static std::size_t ScriptKeys(std::string_view keys) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == '{' && keys.substr(i, 2) != "{{") {
                const std::size_t close = keys.find('}', i);
                if (keys.substr(i, close - i + 1) != "{ahead}") ++n;
                i = close;
            } else if ((static_cast<unsigned char>(keys[i]) & 0xC0) != 0x80) {   // one per UTF-8 character
                if (keys.substr(i, 2) == "{{") ++i;
                ++n;
            }
        }
        return n;
    }

    // The texts drawn, by their strings only.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& line : Kind("text")) texts.push_back(line.substr(line.find('"')));
        return texts;
    }
    int TextCount(std::string_view s) const {
        std::string quoted = "\"";
        quoted += s;
        quoted += '"';
        int n = 0;
        for (const auto& text : Texts()) n += text == quoted;
        return n;
    }
    bool Said(std::string_view s) const { return TextCount(s) > 0; }

    // The turn leaves no analysis mark and no refusal flag behind.
    static void ExpectNoMarksLeft() {
        for (int p = 1; p <= game.numberOfPlayers; ++p)
            for (int t = 1; t <= 4; ++t) {
                EXPECT_EQ(Token(p, t).blocked, 0) << "player " << p << " token " << t;
                EXPECT_EQ(Token(p, t).splitBlocked, 0) << "player " << p << " token " << t;
            }
        EXPECT_EQ(game.moveAccepted, 1);
        EXPECT_EQ(game.retryRequested, 0);
    }
};
