// Typed text as the window and the browser deliver it, turned into the keys
// the game reads: characters of the PC set become their byte; control
// characters and characters the set lacks type nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "hosts/shared/text_input.h"

namespace {

TEST(TypedText, BecomesKeysOfThePcCharacterSet) {
    struct Case {
        const char* label;
        const char* text;
        std::string keys;
    };
    const Case cases[] = {
        {"ASCII", "Ann Lee", "Ann Lee"},
        {"accented letters", "Zo\xC3\xA9 \xC3\xBC\xC3\xB1\xC3\x9F\xC3\x89", "Zo\x82 \x81\xA4\xE1\x90"},
        {"a frame corner and a Greek capital", "\xE2\x95\x94\xCE\x98", "\xC9\xE9"},
        // Esc, Tab, Ctrl+V, a line end, DEL and a C1 control arrive as key
        // events or not at all, never as text.
        {"control characters", "a\x1B" "b\tc\x16" "d\r\ne\x7F" "f\xC2\x85g", "abcdefg"},
        {"characters the set lacks", "\xE2\x82\xAC\xC2\xA4\xF0\x9F\x98\x80x", "x"},   // euro, currency, emoji
        {"malformed UTF-8", "\xC3" "a\x80" "b\xC0\xA1\xF8" "c\xE2\x95", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::KeysFromText(c.text), c.keys) << c.label;
    }
}

// Capitals of names: the capital where the set has one, else the plain
// capital; the two ways of writing a name typed again meet in one.
TEST(TypedText, NamesUpCaseWithinThePcCharacterSet) {
    struct Case {
        unsigned char small, capital;
    };
    const Case cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'},
        {0x82, 0x90},   // é É
        {0x81, 0x9A},   // ü Ü
        {0xA4, 0xA5},   // ñ Ñ
        {0x91, 0x92},   // æ Æ
        {0x8A, 'E'},    // è, no capital in the set
        {0x93, 'O'},    // ô
        {0xE1, 0xE1},   // ß stays
        {0x90, 0x90},   // É stays
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437UpCase(c.small), c.capital) << int(c.small);
}

}  // namespace
