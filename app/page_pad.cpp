/*
 * Turns the game's waiting prompt and its board into plain data a page can show. OfferedKeys reads
 * the global awaitedAnswer and pairs each button's label with the key bytes to type, while
 * WhereTokensAre puts the token records into words. Both read shared game state and change none of
 * it, so a result describes only the moment of the call. Labels and names pass through
 * Utf8FromCp437 for display, but the keys stay in the game's own character set.
 */
#include "app/page_pad.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "dialogs/awaited_answer.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "rules/game_state.h"

namespace pad {
namespace {

constexpr char Enter = 13, Backspace = 8, Tab = 9, Space = ' ';

// The braces build a two-character string; a C string literal starting with the 0 byte would come
// out empty.
std::string FunctionKey(std::uint8_t scan) { return {'\0', static_cast<char>(scan)}; }

// The words for a prompt's letters, as the prompts spell them out.
std::string LetterLabel(std::string_view letters, char letter) {
    struct Word {
        std::string_view letters;
        char letter;
        std::string_view word;
    };
    // Matched on the whole letter set, because N reads "No" under "YN" but "No exchange" under
    // "EN".
    static constexpr Word Words[] = {
        {"YN", 'Y', "Yes"},   {"YN", 'N', "No"},
        {"EN", 'E', "Exchange"}, {"EN", 'N', "No exchange"},
        {"BF", 'B', "Backward"}, {"BF", 'F', "Forward"},
    };
    for (const Word& w : Words)
        if (w.letters == letters && w.letter == letter) return std::string(1, letter) + " " + std::string(w.word);
    // A letter with no entry in the table is its own label.
    return std::string(1, letter);
}

std::vector<Button> Letters(std::string_view letters) {
    std::vector<Button> buttons;
    for (char letter : letters) buttons.push_back({LetterLabel(letters, letter), std::string(1, letter)});
    return buttons;
}

std::vector<Button> Digits(int last) {
    std::vector<Button> buttons;
    for (int d = 1; d <= last; ++d) buttons.push_back({std::to_string(d), std::to_string(d)});
    return buttons;
}

// Clamped so that loops over the players stay within seats 1 to 4, whatever the record holds.
int Players() { return std::clamp<int>(game.numberOfPlayers, 0, 4); }

}  // namespace

std::string Utf8FromCp437(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        // Control bytes keep their values instead of taking the table's entry, so a line break
        // stays a line break.
        const char32_t c = byte < 32 || byte == 127 ? byte : Cp437ToUnicode[byte];
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes reach U+FFFF, enough for this character set: U+2554 becomes E2 95 94.
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

Offer OfferedKeys() {
    const AwaitedAnswer& awaited = awaitedAnswer;
    switch (awaited.kind) {
    case AnswerKind::AnyKey: return {"any", {{"Continue", std::string(1, Space)}}};
    case AnswerKind::Draw: return {"draw", {{"Draw", std::string(1, Space)}}};
    case AnswerKind::Letter: return {"letter", Letters(awaited.letters)};
    case AnswerKind::OwnToken:
    case AnswerKind::OpponentToken: {
        // The numbers the question takes, where it says; else every token's.
        if (awaited.tokens == 0) return {"token", Digits(4)};
        Offer offer{"token", {}};
        // Bit t stands for token t and bit 0 is unused: a mask of 20 (binary 10100) offers 2 and
        // 4.
        for (int t = 1; t <= 4; ++t)
            if (awaited.tokens & (1u << t)) offer.buttons.push_back({std::to_string(t), std::to_string(t)});
        return offer;
    }
    case AnswerKind::Spaces: return {"spaces", Digits(7)};
    case AnswerKind::Name: {
        Offer offer{"name", {}};
        for (int q = 1; q <= Players(); ++q) {
            // The player whose turn it is cannot be the answer.
            if (q == game.currentPlayer) continue;
            const std::string name = Player(q).displayName.str();
            // The name is typed in the game's own bytes, with Enter to finish it; only the label
            // is converted.
            offer.buttons.push_back({Utf8FromCp437(name), name + Enter});
        }
        return offer;
    }
    case AnswerKind::PersonOnly:
        if (!awaited.letters.empty()) return {"person", Letters(awaited.letters)};
        return {"person", {{"Continue", std::string(1, Space)}}};
    case AnswerKind::TypedName:
        return {"line",
                {{"Add computer player", std::string(1, Tab)},
                 {"Backspace", std::string(1, Backspace)},
                 {"Enter", std::string(1, Enter)}},
                true};
    }
    // A kind without a case offers no buttons and an empty kind.
    return {};
}

const std::vector<Button>& FunctionKeys() {
    static const std::vector<Button> keys = {
        {"Sound", FunctionKey(ScanF1)}, {"Tune", FunctionKey(ScanF3)}, {"Fast/slow", FunctionKey(ScanF4)},
        {"Rules", FunctionKey(ScanF5)}, {"Quit", FunctionKey(ScanF2)},
    };
    return keys;
}

std::string WhereTokensAre() {
    std::string text;
    for (int p = 1; p <= Players(); ++p) {
        const PlayerRecord& player = Player(p);
        text += Utf8FromCp437(player.name.str()) + ":";
        for (int t = 1; t <= 4; ++t) {
            const TokenRecord& token = player.tokens[static_cast<std::size_t>(t)];
            const int square = token.boardSquare;
            std::string where;
            // Squares from 100 * p up belong to player p: for player 2, 200 to 204 are safety
            // zones 1 to 5 and 205 is home. The flags for home and start count as well as the
            // square, so they are tested before the plain ranges.
            if (token.atHome == 1 || square == 100 * p + 5) where = "HOME";
            else if (token.inStart == 1 || square == BoardSquareStart) where = "START";
            else if (square >= 100 * p && square < 100 * p + 5) where = "safety zone " + std::to_string(square - 100 * p + 1);
            else where = "square " + std::to_string(square);
            text += (t == 1 ? " " : ", ") + where;
        }
        text += ".\n";
    }
    // With no players there is no text, and pop_back below needs at least one character.
    if (text.empty()) return "No tokens are on the board yet.";
    text.pop_back();
    return text;
}

}  // namespace pad
