// Placeholder until the surface is built.
#include "platform/graphics.h"

const void* BuiltInEgaVgaDriver() { return nullptr; }
const void* BuiltInTriplexFont() { return nullptr; }
int RegisterBGIdriver(const void*) { return 0; }
int RegisterBGIfont(const void*) { return 0; }
void InitGraph(int&, int&, std::string_view) {}
int GraphResult() { return 0; }
std::string GraphErrorMsg(int) { return {}; }
void CloseGraph() {}
int GetMaxX() { return 639; }
int GetMaxY() { return 349; }
void GetAspectRatio(int& xasp, int& yasp) { xasp = 7750; yasp = 10000; }
void SetActivePage(int) {}
void SetVisualPage(int) {}
void SetColor(int) {}
void SetFillStyle(int, int) {}
void Bar(int, int, int, int) {}
void SetLineStyle(int, unsigned, int) {}
void Rectangle(int, int, int, int) {}
void SetTextStyle(int, int, int) {}
void SetTextJustify(int, int) {}
void OutTextXY(int, int, std::string_view) {}
int TextWidth(std::string_view) { return 0; }
int TextHeight(std::string_view) { return 0; }
unsigned ImageSize(int, int, int, int) { return 0; }
void GetImage(int, int, int, int, std::span<std::uint8_t>) {}
void PutImage(int, int, std::span<const std::uint8_t>, int) {}
