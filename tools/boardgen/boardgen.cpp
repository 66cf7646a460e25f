// Paints the board picture and writes it as C++ data, so that the program
// carries it instead of painting it on every start.
//
//   zabro_boardgen OUTPUT.cpp
#include <cstdio>
#include <string>

#include "presentation/board_painting.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zabro_boardgen OUTPUT.cpp\n");
        return 2;
    }
    const std::vector<std::uint8_t> picture = PaintBoardPicture();
    std::string out =
        "// Written by zabro_boardgen from presentation/board_painting.cpp.\n"
        "#include <cstddef>\n#include <cstdint>\n\n"
        "extern const std::uint8_t BoardPictureBytes[];\nextern const std::size_t BoardPictureSize;\n\n"
        "const std::uint8_t BoardPictureBytes[] = {";
    for (std::size_t i = 0; i < picture.size(); ++i) {
        out += i % 24 == 0 ? "\n    " : " ";
        out += std::to_string(picture[i]) + ",";
    }
    out += "\n};\nconst std::size_t BoardPictureSize = sizeof BoardPictureBytes;\n";
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "zabro_boardgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
