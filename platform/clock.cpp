// Placeholder until the clock is built.
#include "platform/clock.h"

void Delay(int) {}
void GetTime(int& hour, int& minute, int& second, int& hundredths) {
    hour = minute = second = hundredths = 0;
}
