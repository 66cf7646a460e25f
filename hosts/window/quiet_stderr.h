// Sound and display libraries report every driver they try and fail on
// standard error (a dozen lines when a machine has no sound card). While
// one of these is in scope those reports go nowhere; the caller then says in
// one line what it means for the game.
#pragma once

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace platform::sdl {

class QuietStderr {
public:
#if defined(__unix__) || defined(__APPLE__)
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
#endif
public:
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace platform::sdl
