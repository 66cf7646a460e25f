// Placeholder until the console is built.
#include "platform/console.h"

void TextMode(int) {}
void Window(int, int, int, int) {}
void ClrScr() {}
void ClrEol() {}
void GotoXY(int, int) {}
int WhereX() { return 1; }
int WhereY() { return 1; }
void TextColor(int) {}
void TextBackground(int) {}
void Write(std::string_view) {}
void WriteChar(char) {}
void WriteNumber(long) {}
void WriteLn(std::string_view) {}
void SetDirectVideo(bool) {}
