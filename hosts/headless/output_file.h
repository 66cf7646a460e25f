// One output file of a headless run (trace, screenshot, audio, state).
//
// A regular file, or a name not there yet, is written to a temporary file
// beside it (one without a name until then, where the file system allows)
// and renamed into place only when complete, so the name asked for
// holds either the old file or the whole new one, never half of it. Anything
// else (a device such as /dev/null, a FIFO, whatever /dev/stdout leads to) is
// written in place and never removed, renamed over or replaced. Writes are
// buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::headless {

class OutputFile {
public:
    // Opens the output for path; nullptr with error set when it cannot be
    // created ("cannot create 'x': reason").
    static std::unique_ptr<OutputFile> Open(const std::string& path, std::string& error);
    ~OutputFile();   // a temporary file not committed is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes);
    // Writes what is buffered, then closes, and renames a temporary file into
    // place. False when any write failed on the way.
    bool Commit();
    // Gives up: a temporary file is removed, the name asked for is untouched.
    void Abandon();

    bool Failed() const { return failed_; }
    const std::string& Path() const { return path_; }
    // Why the output is incomplete ("No space left on device").
    std::string Reason() const;

private:
    OutputFile() = default;
    void Flush();

    std::string path_;        // as given
    std::string target_;      // the regular file a temporary file replaces, or ""
    std::string temporary_;   // the temporary file's name; "" when written in place or unnamed
    bool unnamed_ = false;    // a file without a name until Commit gives it one
    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
    std::vector<char> buffer_;
};

// For tests and fuzzing: every output write fails with "No space left on
// device" once this many bytes have been written by all outputs together
// (nullopt: never). Imitates a nearly full disk.
void FailOutputWritesAfter(std::optional<std::uint64_t> bytes);

// The file an output path stands for, for telling whether two paths name the
// same one: the device and inode when it exists, else the absolute path with
// links resolved as far as they exist.
struct FileIdentity {
    bool exists = false;
    bool characterDevice = false;
    std::uint64_t device = 0, inode = 0;
    std::string resolved;
    bool operator==(const FileIdentity& other) const;
};
FileIdentity IdentifyFile(const std::string& path);

}  // namespace platform::headless
