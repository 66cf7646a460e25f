// Placeholder until program end is built.
#include "platform/program.h"

#include "platform/host.h"

namespace {
ExitProcedure exitProc = nullptr;
}

ExitProcedure GetExitProc() { return exitProc; }
void SetExitProc(ExitProcedure procedure) { exitProc = procedure; }
void Halt(int code) { throw platform::ProgramEnd{code}; }
void RunError(int code, std::source_location) { throw platform::ProgramEnd{code}; }
bool RunTimeErrorPending() { return false; }
int RunTimeErrorCode() { return 0; }
std::string RunTimeErrorPlace() { return {}; }
int RunProgram(void (*gameMain)()) {
    try {
        gameMain();
    } catch (const platform::ProgramEnd& end) {
        return end.code;
    }
    return 0;
}
