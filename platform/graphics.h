// The graphics surface: a 640 x 350, 16-colour screen with two pages, driven
// through the classic BGI calls. Pixels are EGA palette indices on both pages;
// RGB exists only where a backend presents or saves a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// EGA palette indices.
enum : int {
    Black = 0, Blue, Green, Cyan, Red, Magenta, Brown, LightGray,
    DarkGray, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White
};

// Fonts, directions, justification, fills, put modes and lines.
inline constexpr int DefaultFont = 0;   // 8 x 8 bitmap font
inline constexpr int TriplexFont = 1;   // stroked Triplex font, sizes 1 to 5
inline constexpr int HorizDir = 0;
inline constexpr int LeftText = 0, CenterText = 1, RightText = 2;
inline constexpr int BottomText = 0, TopText = 2;   // vertical; 1 is CenterText
inline constexpr int SolidFill = 1;
inline constexpr int CopyPut = 0, XorPut = 1;
inline constexpr int SolidLn = 0, NormWidth = 1;

// Driver codes and results.
inline constexpr int Detect = 0;
inline constexpr int CGA = 1, EGA = 3;
inline constexpr int EGAHi = 1;
inline constexpr int grOk = 0, grNoInitGraph = -1, grNotDetected = -2,
                     grFileNotFound = -3, grInvalidDriver = -4, grNoLoadMem = -5,
                     grInvalidFont = -13;

// The driver and the stroked font carried inside the program.
const void* BuiltInEgaVgaDriver();
const void* BuiltInTriplexFont();

int RegisterBGIdriver(const void* driver);  // driver number, or negative on failure
int RegisterBGIfont(const void* font);      // font number, or negative on failure
void InitGraph(int& graphDriver, int& graphMode, std::string_view driverPath);
int GraphResult();                          // last result; reading it resets it to grOk
std::string GraphErrorMsg(int code);
void CloseGraph();                          // no effect when graphics were never started

// The one mode's constants, inline: the game scales every coordinate by them.
inline int GetMaxX() { return 639; }
inline int GetMaxY() { return 349; }
inline void GetAspectRatio(int& xasp, int& yasp) { xasp = 7750, yasp = 10000; }

void SetActivePage(int page);
void SetVisualPage(int page);
void SetColor(int colour);
void SetFillStyle(int pattern, int colour);
void Bar(int x1, int y1, int x2, int y2);   // inclusive, filled, no outline; clipped
void SetLineStyle(int style, unsigned pattern, int thickness);
void Rectangle(int x1, int y1, int x2, int y2);
void SetTextStyle(int font, int direction, int size);
void SetTextJustify(int horizontal, int vertical);
void OutTextXY(int x, int y, std::string_view text);  // background not painted
int TextWidth(std::string_view text);        // in the current font and size
int TextHeight(std::string_view text);

// Saved rectangles: word 0 width - 1, word 1 height - 1 (little-endian), then
// per row four plane strips (intensity, red, green, blue) of (width + 7) / 8
// bytes, most significant bit leftmost.
unsigned ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer);
void PutImage(int x, int y, std::span<const std::uint8_t> buffer, int mode);

// A saved rectangle that the surface keeps in both forms (pixels and
// planes) and remembers where it was last saved or put: saved again from
// there, only the rows drawn on since are read; put back there, only those
// rows are written. A copy shares the rows until either is saved anew.
class SavedImage {
public:
    SavedImage() = default;
    explicit SavedImage(std::span<const std::uint8_t> image);   // in GetImage's format
    // In GetImage's format; empty before anything was saved.
    std::span<const std::uint8_t> Bytes() const;

    struct Rows;

private:
    friend void GetImage(int x1, int y1, int x2, int y2, SavedImage& image);
    friend void PutImage(int x, int y, const SavedImage& image, int mode);
    std::shared_ptr<Rows> rows_;
};
void GetImage(int x1, int y1, int x2, int y2, SavedImage& image);
void PutImage(int x, int y, const SavedImage& image, int mode);
