// The game clock. Waits keep time by deadline, so many short waits add up
// exactly.
#pragma once

void Delay(int ms);
void GetTime(int& hour, int& minute, int& second, int& hundredths);
