// Output files: temporary file and rename for regular files, in place for
// everything else, and a failure remembered rather than lost.
#include "hosts/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host.h"

namespace platform::headless {
namespace {

constexpr std::size_t BufferSize = 1 << 16;
constexpr int MostLinksFollowed = 40;

std::optional<std::uint64_t> writeLimit;   // see FailOutputWritesAfter
std::uint64_t bytesWritten = 0;

std::string Folder(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links in the last part of the path, so that a link to a
// file is written through (the link stays) rather than replaced.
std::string FollowLinks(std::string path) {
    for (int k = 0; k < MostLinksFollowed; ++k) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) break;
        std::string link(target.data(), static_cast<std::size_t>(length));
        // A process's open file (/proc/self/fd/1, where /dev/stdout leads)
        // may be a pipe or a socket, named "pipe:[1234]": no path, but the
        // link itself opens it.
        if (path.starts_with("/proc/") && !link.starts_with('/')) break;
        path = link.starts_with('/') ? link : Folder(path) + "/" + link;
    }
    return path;
}

// write(2) until done, with the imitated full disk of the tests.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t allowed = size;
        if (writeLimit) {
            if (bytesWritten >= *writeLimit) return ENOSPC;
            allowed = std::min<std::uint64_t>(size, *writeLimit - bytesWritten);
        }
        ssize_t done = ::write(fd, data, allowed);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return EIO;
        data += done;
        size -= static_cast<std::size_t>(done);
        bytesWritten += static_cast<std::uint64_t>(done);
    }
    return 0;
}

// Puts the new file in the old one's place by swapping the two and removing
// the old one, where the file system can. A plain rename over a file makes
// ext4 start writing the new file out to the disk within the rename (its
// guard for programs that replace files without syncing them): for a game's
// WAV that takes longer than writing it did. False when nothing was done,
// for rename to do it.
bool ReplaceWith(const std::string& temporary, const std::string& target) {
#ifdef RENAME_EXCHANGE
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return false;
    ::unlink(temporary.c_str());
    return true;
#else
    (void)temporary, (void)target;
    return false;
#endif
}

// A file with no name yet in the folder (O_TMPFILE), for an output that
// takes its name only when complete: whatever stops the program before
// then, even a SIGKILL, leaves nothing behind. -1 where the file system or
// the system cannot do it (the caller then names a temporary file).
int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    // The name is given through /proc/self/fd, which must be there.
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)folder;
    return -1;
#endif
}

// Gives the unnamed file open at fd a fresh name beside `target`; "" when it
// cannot (errno set).
std::string NameUnnamed(int fd, const std::string& target) {
    static unsigned counter = 0;
    const std::string from = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = Folder(target) + "/." + BaseName(target) + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(++counter);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

// Holds off every signal that can be held off, while a temporary name
// exists: it is renamed away before any handler runs.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

mode_t CreationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void FailOutputWritesAfter(std::optional<std::uint64_t> bytes) {
    writeLimit = bytes;
    bytesWritten = 0;
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string& error) {
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->path_ = path;
    std::string real = FollowLinks(path);
    struct stat info;
    bool exists = stat(real.c_str(), &info) == 0;
    // /dev/stdout and its kind lead to whatever the standard streams are,
    // perhaps a file the shell opened for appending: never replaced either.
    bool stream = path.starts_with("/dev/") || path.starts_with("/proc/") || real.starts_with("/proc/");
    if (exists && (!S_ISREG(info.st_mode) || stream)) {
        // A device or FIFO: written in place; a folder fails here.
        file->fd_ = ::open(real.c_str(), O_WRONLY | O_CLOEXEC | (S_ISREG(info.st_mode) ? O_APPEND : 0));
    } else {
        file->target_ = real;
        file->fd_ = OpenUnnamed(Folder(real));
        file->unnamed_ = file->fd_ >= 0;
        if (!file->unnamed_) {
            std::string pattern = Folder(real) + "/." + BaseName(real) + ".XXXXXX";
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            file->fd_ = mkostemp(name.data(), O_CLOEXEC);
            if (file->fd_ >= 0) file->temporary_ = name.data();
        }
        if (file->fd_ >= 0) {
            // The new file gets the old one's permissions, or the usual ones.
            if (fchmod(file->fd_, exists ? info.st_mode & 07777 : CreationMode()) != 0) {
                int saved = errno;
                file->Abandon();
                errno = saved;
            }
        }
    }
    if (file->fd_ < 0) {
        error = "cannot create '" + ShownPath(path) + "': " + std::strerror(errno);
        return nullptr;
    }
    file->buffer_.reserve(BufferSize);
    return file;
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Write(std::string_view bytes) {
    if (failed_) return;
    if (buffer_.size() + bytes.size() > BufferSize) {
        Flush();
        if (bytes.size() >= BufferSize) {   // large blocks go straight through
            if (!failed_ && (error_ = WriteAll(fd_, bytes.data(), bytes.size())) != 0) failed_ = true;
            return;
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::Flush() {
    if (!failed_ && !buffer_.empty() && (error_ = WriteAll(fd_, buffer_.data(), buffer_.size())) != 0)
        failed_ = true;
    buffer_.clear();
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    Flush();
    std::optional<SignalsHeld> held;
    if (unnamed_ && !failed_) {
        // Named only now, and renamed into place before a signal can stop
        // the program in between.
        held.emplace();
        temporary_ = NameUnnamed(fd_, target_);
        if (temporary_.empty()) {
            failed_ = true;
            error_ = errno;
        }
    }
    if (::close(fd_) != 0 && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    fd_ = -1;
    if (!temporary_.empty()) {
        if (!failed_ && !ReplaceWith(temporary_, target_) && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            failed_ = true;
            error_ = errno;
        }
        if (failed_) ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    return !failed_;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
}

std::string OutputFile::Reason() const {
    return std::strerror(error_ != 0 ? error_ : EIO);
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    if (exists && other.exists) return device == other.device && inode == other.inode;
    return !exists && !other.exists && resolved == other.resolved;
}

FileIdentity IdentifyFile(const std::string& path) {
    FileIdentity identity;
    std::string real = FollowLinks(path);
    struct stat info;
    if (stat(real.c_str(), &info) == 0) {
        identity.exists = true;
        identity.characterDevice = S_ISCHR(info.st_mode);
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    std::error_code ignored;
    identity.resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(real, ignored), ignored);
    return identity;
}

}  // namespace platform::headless
