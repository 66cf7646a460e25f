// Program end. Every end unwinds to main through RunProgram, which runs the
// exit-handler chain once and returns the exit status; nothing below calls
// exit().
#pragma once

#include <source_location>
#include <string>

using ExitProcedure = void (*)();

ExitProcedure GetExitProc();
void SetExitProc(ExitProcedure procedure);

[[noreturn]] void Halt(int code);
// A run-time failure with its number; the exit report names where it happened.
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

bool RunTimeErrorPending();
int RunTimeErrorCode();
std::string RunTimeErrorPlace();

// Runs the game's main routine, then the exit-handler chain; returns the status.
int RunProgram(void (*gameMain)());
