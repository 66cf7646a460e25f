// The closing screen run at every end of the program.
#pragma once

void ExitScreen();
