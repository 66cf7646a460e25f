// Program end. Halt, RunError and Ctrl-Break unwind to RunProgram, which then
// runs the exit-handler chain the way the classic run-time did: each handler
// is unhooked before it is called, so a handler chains on by putting back the
// one it replaced. The run-time's own report of a run-time error comes last.
#include "platform/program.h"

#include <exception>
#include <string>

#include "platform/console.h"
#include "platform/host.h"

namespace {

// Run-time error number reported for a failure the game did not raise itself
// (a C++ exception escaping the game).
constexpr int UnexpectedFailure = 217;
constexpr int ScriptRanOut = 3;

ExitProcedure exitProc = nullptr;
bool errorPending = false;
int errorCode = 0;
std::string errorPlace;

// Places are named relative to the source tree: "rules/deck.cpp:42".
std::string SourcePlace(const std::source_location& where) {
    std::string_view self = std::source_location::current().file_name();
    std::string_view file = where.file_name();
    std::string_view tail = "platform/program.cpp";
    if (self.ends_with(tail)) {
        std::string_view root = self.substr(0, self.size() - tail.size());
        if (file.starts_with(root)) file.remove_prefix(root.size());
    }
    return std::string(file) + ":" + std::to_string(where.line());
}

void SetPendingError(int code, std::string place) {
    errorPending = true;
    errorCode = code;
    errorPlace = std::move(place);
}

// Runs one step of the program (the main routine or an exit handler) and
// turns however it ends into the exit status. Returns false when the key
// script ran out, which ends the run on the spot.
bool RunStep(void (*step)(), int& status) {
    try {
        step();
    } catch (const platform::ProgramEnd& end) {
        // Halt clears a pending error, as the classic run-time did.
        status = end.code;
        errorPending = false;
    } catch (const platform::RunTimeFailure& failure) {
        SetPendingError(failure.code, failure.place);
    } catch (const platform::ScriptExhausted&) {
        status = ScriptRanOut;
        return false;
    } catch (const std::exception& e) {
        SetPendingError(UnexpectedFailure, e.what());
    } catch (...) {
        SetPendingError(UnexpectedFailure, "unknown exception");
    }
    return true;
}

}  // namespace

ExitProcedure GetExitProc() { return exitProc; }
void SetExitProc(ExitProcedure procedure) { exitProc = procedure; }

void Halt(int code) { throw platform::ProgramEnd{code}; }

void RunError(int code, std::source_location where) {
    throw platform::RunTimeFailure{code, SourcePlace(where)};
}

bool RunTimeErrorPending() { return errorPending; }
int RunTimeErrorCode() { return errorPending ? errorCode : 0; }
std::string RunTimeErrorPlace() { return errorPending ? errorPlace : std::string(); }

int RunProgram(void (*gameMain)()) {
    errorPending = false;
    errorCode = 0;
    errorPlace.clear();
    int status = 0;
    if (!RunStep(gameMain, status)) return status;
    while (ExitProcedure handler = GetExitProc()) {
        SetExitProc(nullptr);
        if (!RunStep(handler, status)) return status;
    }
    if (errorPending) {
        Write("Runtime error " + std::to_string(errorCode) + " at " + errorPlace + ".");
        WriteLn();
        status = errorCode;
    }
    return status;
}
