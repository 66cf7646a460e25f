/*
 * Decodes UTF-8 one sequence at a time and puts each well-formed code point through the same code
 * page 437 lookup that serves single characters.
 */
#include "hosts/shared/text_input.h"

#include "platform/cp437.h"

namespace platform {

std::string KeysFromText(std::string_view utf8) {
    std::string keys;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = byte(i++);
        int extra = 0;
        char32_t c = lead;
        if (lead >= 0xF8) continue;
        if (lead >= 0xF0) extra = 3, c = lead & 0x07;
        else if (lead >= 0xE0) extra = 2, c = lead & 0x0F;
        else if (lead >= 0xC0) extra = 1, c = lead & 0x1F;
        else if (lead >= 0x80) continue;   // a continuation byte out of place
        bool whole = true;
        for (int k = 0; k < extra; ++k, ++i) {
            // The byte that breaks a sequence is not consumed: in C3 41 the 41 is read again as a
            // lead and still gives A.
            if (i >= utf8.size() || (byte(i) & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            c = (c << 6) | (byte(i) & 0x3F);
        }
        // Indexed by extra: C0 80 decodes to 0, below 0x80, and is dropped.
        constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        if (!whole || c < Smallest[extra]) continue;   // cut short, or overlong
        if (std::optional<char> key = KeyFromCharacter(c)) keys += *key;
    }
    return keys;
}

std::optional<char> KeyFromCharacter(char32_t c) {
    const int code = Cp437FromUnicode(c);
    if (code < 32 || code == 127) return std::nullopt;
    // Where char is signed, codes from 128 up turn negative: 130 becomes -126.
    return static_cast<char>(code);
}

}  // namespace platform
