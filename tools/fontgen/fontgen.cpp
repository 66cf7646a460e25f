// Builds the game's fonts into C++ data at build time, so that the program
// reads no font file when it runs:
//  - the stroked Triplex font from a Hershey font file (.jhf), with the
//    accented letters of the PC set composed from their base letters;
//  - the 8 x 8 and 8 x 14 character sets of the PC (code page 437) from
//    gzipped PSF console fonts with a Unicode table. A primary and a fallback
//    file per height; the few characters neither has right are drawn here,
//    and the Greek letters, which the 8 x 8 console fonts only imitate with
//    other characters, are reduced from the 8 x 14 set.
//
// The Hershey Fonts were originally created by Dr. A. V. Hershey while
// working at the U. S. National Bureau of Standards. The format of the font
// data used here was originally created by James Hurt, Cognition, Inc.
//
// Usage: fontgen TRIPLEX.jhf PRIMARY8 FALLBACK8 PRIMARY14 FALLBACK14 OUT.cpp

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string ReadGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) Fail("cannot open " + path);
    std::string data;
    char chunk[65536];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.append(chunk, static_cast<size_t>(n));
    bool bad = n < 0;
    gzclose(file);
    if (bad) Fail("cannot decompress " + path);
    return data;
}

struct ConsoleFont {
    int height = 0;
    std::vector<std::string> glyphs;          // one byte per row, 8 pixels wide
    std::map<char32_t, std::size_t> glyphOf;  // first glyph that claims a code point
};

void AppendUtf8Codes(const std::string& bytes, std::vector<char32_t>& codes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < bytes.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        codes.push_back(c);
        i += 1 + extra;
    }
}

ConsoleFont ReadPsf(const std::string& path, int wantHeight) {
    std::string d = ReadGzip(path);
    auto byte = [&](std::size_t i) {
        if (i >= d.size()) Fail(path + ": truncated");
        return static_cast<unsigned char>(d[i]);
    };
    auto u32 = [&](std::size_t i) {
        return std::uint32_t(byte(i)) | std::uint32_t(byte(i + 1)) << 8 |
               std::uint32_t(byte(i + 2)) << 16 | std::uint32_t(byte(i + 3)) << 24;
    };
    ConsoleFont font;
    std::size_t count, glyphBytes, offset;
    bool hasTable;
    bool psf2 = d.size() >= 32 && u32(0) == 0x864AB572;
    if (psf2) {
        offset = u32(8);
        hasTable = u32(12) & 1;
        count = u32(16);
        glyphBytes = u32(20);
        font.height = static_cast<int>(u32(24));
        if (u32(28) != 8) Fail(path + ": not 8 pixels wide");
    } else if (d.size() >= 4 && byte(0) == 0x36 && byte(1) == 0x04) {
        offset = 4;
        count = (byte(2) & 1) ? 512 : 256;
        hasTable = byte(2) & 2;
        glyphBytes = byte(3);
        font.height = byte(3);
    } else {
        Fail(path + ": not a PSF font");
    }
    if (font.height != wantHeight || glyphBytes != static_cast<std::size_t>(wantHeight))
        Fail(path + ": wrong glyph size");
    if (!hasTable) Fail(path + ": no Unicode table");
    if (offset + count * glyphBytes > d.size()) Fail(path + ": truncated");
    for (std::size_t g = 0; g < count; ++g) font.glyphs.push_back(d.substr(offset + g * glyphBytes, glyphBytes));

    std::size_t p = offset + count * glyphBytes;
    for (std::size_t g = 0; g < count; ++g) {
        std::vector<char32_t> codes;
        if (psf2) {
            // UTF-8 code points, then 0xFE-introduced sequences, ended by 0xFF.
            std::size_t end = d.find('\xFF', p);
            if (end == std::string::npos) Fail(path + ": truncated Unicode table");
            std::string entry = d.substr(p, end - p);
            AppendUtf8Codes(entry.substr(0, entry.find('\xFE')), codes);
            p = end + 1;
        } else {
            // 16-bit code points, then 0xFFFE-introduced sequences, ended by 0xFFFF.
            bool inSequence = false;
            for (;;) {
                unsigned u = byte(p) | byte(p + 1) << 8;
                p += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) inSequence = true;
                if (!inSequence) codes.push_back(u);
            }
        }
        for (char32_t c : codes) font.glyphOf.emplace(c, g);
    }
    return font;
}

// The characters of the PC set that the console fonts lack or get wrong,
// drawn as rows of bits (most significant bit leftmost). Both heights.
struct OwnGlyph {
    char32_t code;
    std::array<std::uint8_t, 8> rows8;
    std::array<std::uint8_t, 14> rows14;
};
constexpr OwnGlyph OwnGlyphs[] = {
    {0x25BA,  // right-pointing pointer
     {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00},
     {0x00, 0x00, 0x80, 0xC0, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0xC0, 0x80, 0x00, 0x00, 0x00}},
    {0x25C4,  // left-pointing pointer
     {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00},
     {0x00, 0x00, 0x02, 0x06, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x06, 0x02, 0x00, 0x00, 0x00}},
    {0x20A7,  // peseta sign
     {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7},
     {0x00, 0x00, 0xF8, 0xCC, 0xCC, 0xF8, 0xC4, 0xCC, 0xDE, 0xCC, 0xCC, 0xC6, 0x00, 0x00}},
    {0x221E,  // infinity
     {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x2229,  // intersection
     {0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00}},
    {0x2261,  // identical to
     {0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0xFE, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00}},
    {0x207F,  // superscript n
     {0xD8, 0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00},
     {0x00, 0x00, 0xD8, 0x6C, 0x6C, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// An 8 x 14 glyph in an 8 x 8 cell: the capital height (rows 3..11) onto
// rows 0..6, the first descender row onto row 7.
std::string Reduce14To8(const std::string& glyph14) {
    constexpr int fromRow[8] = {3, 4, 6, 7, 8, 10, 11, 12};
    std::string glyph8;
    for (int row : fromRow) glyph8 += glyph14[row];
    return glyph8;
}

std::uint8_t Mirror(std::uint8_t b) {
    std::uint8_t m = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) m |= static_cast<std::uint8_t>(0x80 >> i);
    return m;
}

std::string GlyphFor(char32_t code, const ConsoleFont& primary, const ConsoleFont& fallback, int height) {
    if (code == 0) return std::string(height, '\0');
    for (const OwnGlyph& own : OwnGlyphs) {
        if (own.code != code) continue;
        if (height == 8) return std::string(own.rows8.begin(), own.rows8.end());
        return std::string(own.rows14.begin(), own.rows14.end());
    }
    // Console fonts stand in for characters they lack with look-alikes (a
    // single line for a double one, a box piece for a Greek capital). Such a
    // glyph is shared with another character of the set: take it from the
    // next font then, and only as a last resort share it.
    for (bool mayShare : {false, true}) {
        for (const ConsoleFont* font : {&primary, &fallback}) {
            auto it = font->glyphOf.find(code);
            if (it == font->glyphOf.end()) continue;
            const std::string& glyph = font->glyphs[it->second];
            bool shared = false;
            for (char32_t other : Cp437ToUnicode) {
                auto o = font->glyphOf.find(other);
                if (other != code && other != 0 && o != font->glyphOf.end() && font->glyphs[o->second] == glyph)
                    shared = true;
            }
            if (!shared || mayShare) return glyph;
        }
    }
    // The reversed not sign is the not sign mirrored, moved back to the left.
    if (code == 0x2310) {
        std::string g = GlyphFor(0x00AC, primary, fallback, height);
        std::uint8_t all = 0;
        for (char& row : g) all |= (row = static_cast<char>(Mirror(static_cast<std::uint8_t>(row))));
        while (all && !(all & 0x80)) {
            all <<= 1;
            for (char& row : g) row = static_cast<char>(static_cast<std::uint8_t>(row) << 1);
        }
        return g;
    }
    std::ostringstream what;
    what << "no glyph for U+" << std::hex << static_cast<unsigned>(code);
    Fail(what.str());
}

struct StrokeGlyph {
    int left = 0, right = 0;
    std::vector<std::pair<int, int>> points;  // x -128 marks a pen lift
};

// One glyph per record: a 5-column glyph number, a 3-column count of
// coordinate pairs (the first pair is the left and right extent), then the
// pairs as letters relative to 'R'. " R" lifts the pen. Long records may be
// broken over several lines.
std::vector<StrokeGlyph> ReadHershey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot open " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::vector<StrokeGlyph> glyphs;
    for (std::size_t i = 0; i < lines.size();) {
        const std::string& head = lines[i++];
        if (head.find_first_not_of(' ') == std::string::npos) continue;
        if (head.size() < 8) Fail(path + ": short record");
        int pairs = std::stoi(head.substr(5, 3));
        std::string body = head.substr(8);
        while (body.size() < static_cast<std::size_t>(2 * pairs) && i < lines.size()) body += lines[i++];
        if (pairs < 1 || body.size() < static_cast<std::size_t>(2 * pairs)) Fail(path + ": truncated record");
        StrokeGlyph g;
        g.left = body[0] - 'R';
        g.right = body[1] - 'R';
        for (int k = 1; k < pairs; ++k) {
            char x = body[2 * k], y = body[2 * k + 1];
            if (x == ' ' && y == 'R')
                g.points.emplace_back(-128, 0);
            else
                g.points.emplace_back(x - 'R', y - 'R');
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// --- The accented letters of the stroked font ------------------------------
//
// The Hershey font has the plain letters only. As printed type does, an
// accented letter is its base letter with the accent set above it (below it
// for the cedilla), centred on the letter's ink; the accents are drawn here
// in font units, each stroke twice side by side for the triplex weight.

using Stroke = std::vector<std::pair<int, int>>;
enum class Accent { Acute, Grave, Circumflex, Diaeresis, Ring, Tilde, Cedilla };

// Relative to the accent's centre; y is the accent's bottom line (0) going
// up (negative), the cedilla's top (0) going down.
const std::map<Accent, std::vector<Stroke>> AccentStrokes = {
    {Accent::Acute, {{{-2, 0}, {1, -3}}, {{-1, 0}, {2, -3}}}},
    {Accent::Grave, {{{2, 0}, {-1, -3}}, {{1, 0}, {-2, -3}}}},
    {Accent::Circumflex, {{{-3, 0}, {0, -3}, {3, 0}}, {{-2, 0}, {0, -2}, {2, 0}}}},
    {Accent::Diaeresis, {{{-4, -1}, {-3, -1}}, {{-4, 0}, {-3, 0}}, {{3, -1}, {4, -1}}, {{3, 0}, {4, 0}}}},
    {Accent::Ring,
     {{{-1, -3}, {1, -3}, {2, -2}, {2, -1}, {1, 0}, {-1, 0}, {-2, -1}, {-2, -2}, {-1, -3}}}},
    {Accent::Tilde,
     {{{-4, -1}, {-3, -2}, {-1, -2}, {1, -1}, {3, -1}, {4, -2}}, {{-4, 0}, {-3, -1}, {-1, -1}, {1, 0}, {3, 0}, {4, -1}}}},
    {Accent::Cedilla, {{{0, 0}, {0, 2}, {2, 3}, {2, 4}, {1, 5}, {-2, 5}}, {{1, 0}, {1, 2}}}},
};

// Accents sit this high: clear of the capitals (top -12) and of the small
// letters (top -5); the cedilla hangs from the baseline (9).
constexpr int CapitalAccentBottom = -15, SmallAccentBottom = -7, CedillaTop = 9;

struct Composed {
    int code;        // the byte of code page 437
    char base;       // the plain letter; 'i' loses its dot first
    Accent accent;
};
constexpr Composed ComposedLetters[] = {
    {128, 'C', Accent::Cedilla},   {129, 'u', Accent::Diaeresis}, {130, 'e', Accent::Acute},
    {131, 'a', Accent::Circumflex}, {132, 'a', Accent::Diaeresis}, {133, 'a', Accent::Grave},
    {134, 'a', Accent::Ring},      {135, 'c', Accent::Cedilla},   {136, 'e', Accent::Circumflex},
    {137, 'e', Accent::Diaeresis}, {138, 'e', Accent::Grave},     {139, 'i', Accent::Diaeresis},
    {140, 'i', Accent::Circumflex}, {141, 'i', Accent::Grave},    {142, 'A', Accent::Diaeresis},
    {143, 'A', Accent::Ring},      {144, 'E', Accent::Acute},     {147, 'o', Accent::Circumflex},
    {148, 'o', Accent::Diaeresis}, {149, 'o', Accent::Grave},     {150, 'u', Accent::Circumflex},
    {151, 'u', Accent::Grave},     {152, 'y', Accent::Diaeresis}, {153, 'O', Accent::Diaeresis},
    {154, 'U', Accent::Diaeresis}, {160, 'a', Accent::Acute},     {161, 'i', Accent::Acute},
    {162, 'o', Accent::Acute},     {163, 'u', Accent::Acute},     {164, 'n', Accent::Tilde},
    {165, 'N', Accent::Tilde},
};

// Two letters written as one, the second leaning into the first by overlap.
struct Ligature {
    int code;
    char first, second;
    int overlap;
};
constexpr Ligature Ligatures[] = {{145, 'a', 'e', 6}, {146, 'A', 'E', 8}};

// The sharp s, which the Hershey font lacks: a tall stem closed by two
// bowls, drawn twice side by side.
StrokeGlyph SharpS() {
    const Stroke path = {{-5, 9}, {-5, -6}, {-4, -10}, {-2, -12}, {1, -12}, {3, -11}, {4, -9}, {4, -7},
                         {2, -5}, {0, -4}, {3, -3}, {5, -1}, {5, 5}, {4, 7}, {2, 9}, {0, 9}, {-1, 8}};
    StrokeGlyph g;
    g.left = -9;
    g.right = 9;
    for (int dx : {0, 1}) {
        if (!g.points.empty()) g.points.emplace_back(-128, 0);
        for (auto [x, y] : path) g.points.emplace_back(x + dx, y);
    }
    return g;
}

std::vector<Stroke> StrokesOf(const StrokeGlyph& g) {
    std::vector<Stroke> strokes(1);
    for (auto [x, y] : g.points) {
        if (x == -128) strokes.emplace_back();
        else strokes.back().emplace_back(x, y);
    }
    return strokes;
}

void AddStroke(StrokeGlyph& g, const Stroke& stroke, int dx, int dy) {
    if (stroke.empty()) return;
    if (!g.points.empty()) g.points.emplace_back(-128, 0);
    for (auto [x, y] : stroke) g.points.emplace_back(x + dx, y + dy);
}

StrokeGlyph ComposeAccented(const std::vector<StrokeGlyph>& ascii, const Composed& letter) {
    const StrokeGlyph& base = ascii.at(static_cast<std::size_t>(letter.base - 32));
    StrokeGlyph g;
    g.left = base.left;
    g.right = base.right;
    int minX = 127, maxX = -127;
    for (const Stroke& stroke : StrokesOf(base)) {
        // The dotless i: the strokes of the dot lie wholly above the small letters.
        bool dot = letter.base == 'i' && !stroke.empty();
        for (auto [x, y] : stroke) dot = dot && y < -6;
        if (dot) continue;
        AddStroke(g, stroke, 0, 0);
        for (auto [x, y] : stroke) minX = std::min(minX, x), maxX = std::max(maxX, x);
    }
    const bool capital = letter.base >= 'A' && letter.base <= 'Z';
    const int centre = (minX + maxX) / 2;
    const int y = letter.accent == Accent::Cedilla ? CedillaTop : capital ? CapitalAccentBottom : SmallAccentBottom;
    for (const Stroke& stroke : AccentStrokes.at(letter.accent)) AddStroke(g, stroke, centre, y);
    return g;
}

StrokeGlyph Join(const std::vector<StrokeGlyph>& ascii, const Ligature& ligature) {
    const StrokeGlyph& first = ascii.at(static_cast<std::size_t>(ligature.first - 32));
    const StrokeGlyph& second = ascii.at(static_cast<std::size_t>(ligature.second - 32));
    const int shift = first.right - second.left - ligature.overlap;
    StrokeGlyph g;
    g.left = first.left;
    g.right = second.right + shift;
    for (const Stroke& stroke : StrokesOf(first)) AddStroke(g, stroke, 0, 0);
    for (const Stroke& stroke : StrokesOf(second)) AddStroke(g, stroke, shift, 0);
    return g;
}

// The stroked font by code page 437 byte: the Hershey glyphs for 32..126,
// the composed accented letters and the sharp s; empty elsewhere.
std::vector<StrokeGlyph> StrokeFont(const std::vector<StrokeGlyph>& ascii) {
    std::vector<StrokeGlyph> font(256);
    for (std::size_t c = 32; c <= 126; ++c) {
        font[c] = ascii[c - 32];
        // The file gives the J no width at all; it gets its ink and the
        // margin of two units the other letters have on either side.
        StrokeGlyph& g = font[c];
        if (g.left == g.right && !g.points.empty()) {
            int minX = 127, maxX = -127;
            for (auto [x, y] : g.points)
                if (x != -128) minX = std::min(minX, x), maxX = std::max(maxX, x);
            g.left = minX - 2;
            g.right = maxX + 2;
        }
    }
    for (const Composed& letter : ComposedLetters) font[static_cast<std::size_t>(letter.code)] = ComposeAccented(ascii, letter);
    for (const Ligature& ligature : Ligatures) font[static_cast<std::size_t>(ligature.code)] = Join(ascii, ligature);
    font[225] = SharpS();
    for (const StrokeGlyph& g : font)
        for (auto [x, y] : g.points)
            if (x != -128 && (x < -127 || x > 127 || y < -127 || y > 127)) Fail("a stroked glyph out of range");
    return font;
}

std::vector<std::string> MakeBitmaps(int height, const ConsoleFont& primary, const ConsoleFont& fallback,
                                     const std::vector<std::string>* taller) {
    std::vector<std::string> glyphs;
    std::map<std::string, int> firstWith;
    for (int c = 0; c < 256; ++c) {
        const bool ownGlyph = std::find_if(std::begin(OwnGlyphs), std::end(OwnGlyphs), [&](const OwnGlyph& own) {
                                  return own.code == Cp437ToUnicode[c];
                              }) != std::end(OwnGlyphs);
        if (taller && c >= 0xE0 && c <= 0xEF && !ownGlyph) glyphs.push_back(Reduce14To8((*taller)[c]));
        else glyphs.push_back(GlyphFor(Cp437ToUnicode[c], primary, fallback, height));
        // Every character must look different, bar the three blanks.
        auto [it, fresh] = firstWith.emplace(glyphs.back(), c);
        const bool blank = c == 0 || c == 32 || c == 255;
        if (!fresh && !blank) Fail("characters " + std::to_string(it->second) + " and " + std::to_string(c) +
                                   " look the same at height " + std::to_string(height));
    }
    return glyphs;
}

void WriteBitmaps(std::ostream& out, const char* name, int height, const std::vector<std::string>& glyphs) {
    out << "const std::uint8_t " << name << "[256][" << height << "] = {\n";
    for (int c = 0; c < 256; ++c) {
        const std::string& g = glyphs[c];
        out << "    {";
        for (int r = 0; r < height; ++r) out << (r ? "," : "") << unsigned(static_cast<std::uint8_t>(g[r]));
        out << "},  // " << c << "\n";
    }
    out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: fontgen TRIPLEX.jhf PRIMARY8 FALLBACK8 PRIMARY14 FALLBACK14 OUT.cpp\n");
        return 2;
    }
    try {
        std::vector<StrokeGlyph> triplex = ReadHershey(argv[1]);
        if (triplex.size() < 95) Fail(std::string(argv[1]) + ": fewer than 95 glyphs");
        triplex.resize(95);  // the printable characters 32..126
        const std::vector<StrokeGlyph> stroked = StrokeFont(triplex);
        ConsoleFont primary8 = ReadPsf(argv[2], 8), fallback8 = ReadPsf(argv[3], 8);
        ConsoleFont primary14 = ReadPsf(argv[4], 14), fallback14 = ReadPsf(argv[5], 14);

        std::ostringstream out;
        out << "// Generated by tools/fontgen from the font files named in CMakeLists.txt.\n"
               "// The Hershey Fonts were originally created by Dr. A. V. Hershey while\n"
               "// working at the U. S. National Bureau of Standards. The format of the\n"
               "// font data was originally created by James Hurt, Cognition, Inc.\n"
               "#include \"platform/fonts.h\"\n\nnamespace platform::fonts {\n\n";
        const std::vector<std::string> glyphs14 = MakeBitmaps(14, primary14, fallback14, nullptr);
        WriteBitmaps(out, "Glyphs8x8", 8, MakeBitmaps(8, primary8, fallback8, &glyphs14));
        WriteBitmaps(out, "Glyphs8x14", 14, glyphs14);

        out << "const std::int8_t TriplexPoints[][2] = {\n";
        int index = 0;
        std::vector<int> first;
        for (const StrokeGlyph& g : stroked) {
            first.push_back(index);
            out << "   ";
            for (auto [x, y] : g.points) out << " {" << x << "," << y << "},";
            if (g.points.empty()) out << " // (no strokes)";
            out << "\n";
            index += static_cast<int>(g.points.size());
        }
        out << "    {-128, 0}};\n\n";
        out << "const TriplexGlyph TriplexGlyphs[256] = {\n";
        for (std::size_t c = 0; c < stroked.size(); ++c)
            out << "    {" << stroked[c].left << ", " << stroked[c].right << ", " << first[c] << ", "
                << stroked[c].points.size() << "},  // " << c << "\n";
        out << "};\n\n}  // namespace platform::fonts\n";

        std::ofstream file(argv[6], std::ios::binary);
        file << out.str();
        if (!file) Fail(std::string("cannot write ") + argv[6]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
