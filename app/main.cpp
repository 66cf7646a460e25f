// Placeholder until the command line and the backends are built.
#include "platform/program.h"
#include "rules/game_loop.h"

int main() { return RunProgram(RunGame); }
