#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "devicelib/platform/FileDescriptor.h"

namespace ZoDor {

// A local file written under a temporary name in the folder of its final path and moved
// there only by commit(). Until then the final path is untouched (a file already there stays
// as it is), and a staged file that is discarded or destroyed without commit leaves nothing
// behind. Downloads use it so that a file that arrived incomplete never looks complete.
//
// The temporary file is "<folder>/.<name>.part-<unique>" (the name cut short where the whole
// would not fit the file system's limit), with the permissions a new file gets (0644 less the
// umask) or those of the file it is to replace. Failures are returned as errno values; the
// caller words them. Used by one thread at a time.
class StagedFile {
public:
    // Creates the temporary file for `finalPath` (UTF-8). On failure returns null and sets
    // `error`; a final path that is a folder, or a file that may not be written, fails as
    // opening it for writing would, and one that is not a regular file (a device node, a
    // FIFO) with ENOTSUP.
    static std::unique_ptr<StagedFile> create(const std::string& finalPath, int& error);

    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes all `length` bytes (short writes are continued); 0 or an errno value.
    int write(const std::uint8_t* data, std::size_t length);
    // Flushes the data to the disk and renames the temporary file to the final path,
    // replacing a file of that name; 0 or an errno value. After a failure the staged file is
    // still there to be discarded.
    int commit();
    // Closes and deletes the temporary file (nothing after a commit).
    void discard();

    const std::string& finalPath() const { return finalPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }
    bool committed() const { return committed_; }

private:
    StagedFile(std::string finalPath, std::string temporaryPath, FileDescriptor fd);

    std::string finalPath_;
    std::string temporaryPath_;
    FileDescriptor fd_;
    bool committed_ = false;
    bool discarded_ = false;
};

}  // namespace ZoDor
