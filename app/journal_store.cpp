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

#include "platform/host.h"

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
    if (!MakeFolders(folder)) return "cannot create '" + platform::ShownPath(folder) + "': " + std::strerror(errno);
    std::string lock = folder + "/lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write in '" + platform::ShownPath(folder) + "': " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return "another zabro window is writing its journal in '" + platform::ShownPath(folder) + "'";
        return "cannot lock '" + platform::ShownPath(lock) + "': " + std::strerror(error);
    }
    // The folder may take the lock file yet refuse a journal (a full disk).
    std::string probe = folder + "/.probe";
    ::unlink(probe.c_str());   // one an earlier run left, or anything planted there
    int probeFd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (probeFd < 0) {
        int error = errno;
        ::close(fd);
        return "cannot write in '" + platform::ShownPath(folder) + "': " + std::strerror(error);
    }
    ::close(probeFd);
    ::unlink(probe.c_str());
    folder_ = folder;
    lockFd_ = fd;
    return {};
}

bool JournalStore::HasUnfinished() const {
    struct stat info;
    return !folder_.empty() && ::lstat(Unfinished().c_str(), &info) == 0;
}

namespace {

// What a file that is not a journal is, for the message that puts it aside.
std::string_view Kind(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Opens the journal for flags, only as the regular file it is: a link is
// not followed, a pipe or device not even opened. fd -1 and what is wrong
// otherwise.
int OpenOwnJournal(const std::string& path, int flags, std::string& wrong) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        wrong = std::string("cannot be read: ") + std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        wrong = "is " + std::string(Kind(info.st_mode)) + ", not a journal";
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        wrong = std::string("cannot be read: ") + std::strerror(errno);
        return -1;
    }
    // Another file may have taken the name in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        wrong = "is " + std::string(Kind(info.st_mode)) + ", not a journal";
        return -1;
    }
    return fd;
}

}  // namespace

std::string JournalStore::ReadUnfinished(Journal& journal) const {
    std::string wrong;
    const int fd = OpenOwnJournal(Unfinished(), O_RDONLY, wrong);
    if (fd < 0) return wrong;
    wrong = ReadJournalFrom(fd, journal);
    ::close(fd);
    return wrong;
}

bool JournalStore::CutToWholeKeys(std::string_view whole) {
    std::string wrong;
    const int fd = OpenOwnJournal(Unfinished(), O_WRONLY, wrong);
    if (fd < 0) return false;
    const bool cut = ::ftruncate(fd, static_cast<off_t>(whole.size())) == 0 && ::fdatasync(fd) == 0;
    ::close(fd);
    return cut;
}

std::string JournalStore::MoveTo(const std::string& name) {
    std::string target = folder_ + "/" + name;
    if (std::rename(Unfinished().c_str(), target.c_str()) != 0) return {};
    return target;
}

std::string JournalStore::MoveToLastGame() { return MoveTo("last-game"); }
std::string JournalStore::MoveToAbandoned() { return MoveTo("abandoned-game"); }

std::string JournalStore::MoveAside() {
    // Never replacing an existing file: the first free name wins. Whatever
    // is there moves, a link as the link (never what it leads to).
    for (int n = 0; n < 10000; ++n) {
        std::string target = folder_ + "/damaged-game";
        if (n > 0) target += '.' + std::to_string(n);
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, Unfinished().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        const bool linkInstead = errno == EINVAL || errno == ENOSYS;   // a file system without it
#else
        const bool linkInstead = true;
#endif
        if (linkInstead) {   // a hard link, which never replaces a file either
            if (::linkat(AT_FDCWD, Unfinished().c_str(), AT_FDCWD, target.c_str(), 0) == 0) {
                ::unlink(Unfinished().c_str());
                return target;
            }
        }
        if (errno != EEXIST) break;
    }
    return {};
}
