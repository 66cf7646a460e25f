// The folder of journals and its lock.
#include "app/journal_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Makes the folder and its parents (mkdir -p); false with errno set.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

std::string StateFolder() {
    // Relative paths in these variables are to be ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/zabro";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/zabro";
    return {};
}

JournalStore::~JournalStore() { Drop(); }

void JournalStore::Drop() {
    if (lockFd_ >= 0) ::close(lockFd_);   // releases the lock
    lockFd_ = -1;
    folder_.clear();
}

std::string JournalStore::Open() {
    std::string folder = StateFolder();
    if (folder.empty()) return "neither XDG_STATE_HOME nor HOME names a folder";
    return OpenAt(folder);
}

std::string JournalStore::OpenAt(const std::string& folder) {
    if (!MakeFolders(folder)) return "cannot create '" + folder + "': " + std::strerror(errno);
    std::string lock = folder + "/lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write in '" + folder + "': " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return "another zabro window is writing its journal in '" + folder + "'";
        return "cannot lock '" + lock + "': " + std::strerror(error);
    }
    // The folder may take the lock file yet refuse a journal (a full disk).
    std::string probe = folder + "/.probe";
    int probeFd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (probeFd < 0) {
        int error = errno;
        ::close(fd);
        return "cannot write in '" + folder + "': " + std::strerror(error);
    }
    ::close(probeFd);
    ::unlink(probe.c_str());
    folder_ = folder;
    lockFd_ = fd;
    return {};
}

bool JournalStore::HasUnfinished() const {
    return !folder_.empty() && ::access(Unfinished().c_str(), F_OK) == 0;
}

std::string JournalStore::MoveTo(const std::string& name) {
    std::string target = folder_ + "/" + name;
    if (std::rename(Unfinished().c_str(), target.c_str()) != 0) return {};
    return target;
}

std::string JournalStore::MoveToLastGame() { return MoveTo("last-game"); }
std::string JournalStore::MoveToAbandoned() { return MoveTo("abandoned-game"); }

std::string JournalStore::MoveAside() {
    // A hard link never replaces an existing file: the first free name wins.
    for (int n = 0; n < 10000; ++n) {
        std::string target = folder_ + "/damaged-game";
        if (n > 0) target += '.' + std::to_string(n);
        if (::link(Unfinished().c_str(), target.c_str()) == 0) {
            ::unlink(Unfinished().c_str());
            return target;
        }
        if (errno != EEXIST) break;
    }
    return {};
}
