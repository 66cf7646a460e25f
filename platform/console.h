// The text console: 80 x 25 colour text mode with a window, a cursor and
// colours. Once graphics are on, writes land on page 0 in 8 x 14 cells.
#pragma once

#include <string_view>

inline constexpr int CO80 = 3;

void TextMode(int mode);                    // the 80 x 25 colour text mode, cleared
void Window(int x1, int y1, int x2, int y2); // 1-based screen columns and rows
void ClrScr();                              // the window, in the background colour
void ClrEol();                              // cursor to the window's right edge
void GotoXY(int x, int y);                  // window-relative, 1-based
int WhereX();
int WhereY();
void TextColor(int colour);                 // 0..15
void TextBackground(int colour);            // 0..7
void Write(std::string_view text);
void WriteChar(char c);
void WriteNumber(long value);
void WriteLn(std::string_view text = {});   // text, then a line end (scrolls at the bottom)
void SetDirectVideo(bool on);               // off: writes go through the video BIOS
