// Placeholder until the keyboard is built.
#include "platform/keyboard.h"

bool KeyPressed() { return false; }
char ReadKey() { return 13; }
void WaitForKey() {}
void DiscardKeys() {}
std::string ReadLine(int) { return {}; }
