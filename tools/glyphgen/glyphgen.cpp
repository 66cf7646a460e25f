// Rasterises every glyph of the stroked font at the sizes the game draws
// with, at every phase, and writes them as C++ data, so that the program
// carries them instead of rasterising them on every run.
//
//   zabro_glyphgen OUTPUT.cpp
#include <cstdio>
#include <string>
#include <vector>

#include "platform/glyph_shapes.h"

int main(int argc, char** argv) {
    using namespace platform::glyphs;
    if (argc != 2) {
        std::fprintf(stderr, "usage: zabro_glyphgen OUTPUT.cpp\n");
        return 2;
    }
    std::vector<std::uint8_t> bits;
    std::string shapes;
    for (int size = 1; size <= BuiltSizes; ++size)
        for (int c = 0; c < 256; ++c)
            for (int phase = 0; phase < 1000; phase += PhaseStep(size)) {
                const platform::fonts::TriplexGlyph& glyph = platform::fonts::TriplexGlyphs[c];
                const std::size_t first = bits.size();
                const Shape shape = Rasterise(glyph, TriplexScales[size], BuiltAnchorTwice, phase, bits);
                shapes += "    {" + std::to_string(shape.left) + ", " + std::to_string(shape.top) + ", " +
                          std::to_string(shape.right) + ", " + std::to_string(shape.bottom) + ", " +
                          std::to_string(first) + "},\n";
            }
    std::string out =
        "// Written by zabro_glyphgen from platform/glyph_shapes.cpp.\n"
        "#include \"platform/glyph_shapes.h\"\n\n"
        "namespace platform::glyphs {\n\n"
        "const BuiltShape BuiltShapes[BuiltCount] = {\n" + shapes + "};\n\n"
        "const std::uint8_t BuiltShapeBits[] = {";
    for (std::size_t i = 0; i < bits.size(); ++i) {
        out += i % 24 == 0 ? "\n    " : " ";
        out += std::to_string(bits[i]) + ",";
    }
    out += "\n    0};\n\n}  // namespace platform::glyphs\n";
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "zabro_glyphgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
