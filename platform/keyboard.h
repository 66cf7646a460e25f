// The keyboard, with DOS key codes: an extended key reads as 0 and then its
// scan code (F1..F10 = 59..68, Up 72, Left 75, Right 77, Down 80).
#pragma once

#include <string>
#include <string_view>

inline constexpr char KeyEnter = 13, KeyEsc = 27, KeyBackspace = 8, KeyCtrlC = 3;
inline constexpr int ScanF1 = 59, ScanF2 = 60, ScanF3 = 61, ScanF4 = 62, ScanF5 = 63;

bool KeyPressed();        // a key is waiting
char ReadKey();           // waits for a key and reads it
// Waits for one key press and reads all of it: an extended key's scan code
// goes with its 0, so it cannot answer the next wait. Returns the first byte.
char ReadKeyPress();
void WaitForKey();        // waits until a key is waiting, reads nothing
void DiscardKeys();       // reads and throws away every key that is waiting
// Reads a line of at most maxLength characters at the console cursor, with
// echo and backspace, up to Enter (not echoed as a character).
std::string ReadLine(int maxLength);
// What ReadLine has taken of the line it is reading now ("" when none is
// being read): the characters echoed so far, as a person sees them.
std::string_view LineBeingRead();
