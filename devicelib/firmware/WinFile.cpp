/*
 * Implements a local file on a POSIX descriptor that the constructor opens and locks and the other
 * methods share. The two open helpers log what the system reported and return an invalid
 * descriptor, which the constructor turns into an exception. Reading and writing first check that
 * the file was not erased and that the mode fits, then repeat the system call until the request is
 * met or cannot go on. getLine() is built on readBuffer() and so follows the same checks.
 */
#include "devicelib/firmware/WinFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "devicelib/core/error/FileException.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

// Each quote is dropped on its own, so a path with only a leading one loses it too. A path that is
// a single quote character stays whole, while a pair of quotes with nothing between them becomes
// empty.
std::wstring stripQuotes(std::wstring_view path) {
    if (path.size() > 1) {
        if (path.front() == L'"') {
            path.remove_prefix(1);
        }
        if (!path.empty() && path.back() == L'"') {
            path.remove_suffix(1);
        }
    }
    return std::wstring(path);
}

constexpr std::wstring_view kConstructorPrefix = L"WinFile::WinFile -- ";

FileDescriptor openForReading(const std::string& path) {
    // O_CLOEXEC keeps the descriptor, and the lock that goes with it, from passing to programs
    // this process starts. O_NOCTTY keeps a terminal device from becoming the controlling
    // terminal.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        debugOsFailure(kConstructorPrefix, "open", path, errno);
        return fd;
    }
    struct stat st {};
    // A folder is not a file, and a file being written exclusively cannot be shared.
    if (fstat(fd.get(), &st) != 0) {
        debugOsFailure(kConstructorPrefix, "fstat", path, errno);
        fd.reset();
    } else if (S_ISDIR(st.st_mode)) {
        debugNote(kConstructorPrefix, path, "a folder, not a file");
        // LOCK_NB makes a file locked by a writer fail at once instead of blocking the caller
        // until the writer is done.
        fd.reset();
    } else if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        debugOsFailure(kConstructorPrefix, "flock", path, errno);
        fd.reset();
    }
    return fd;
}

FileDescriptor openForWriting(const std::string& path) {
    // Truncate only once the exclusive lock is ours, so that a file somebody else has open
    // is left as it is.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
    if (!fd.valid()) {
        debugOsFailure(kConstructorPrefix, "open", path, errno);
    } else if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        debugOsFailure(kConstructorPrefix, "flock", path, errno);
        fd.reset();
    } else if (ftruncate(fd.get(), 0) != 0) {
        debugOsFailure(kConstructorPrefix, "ftruncate", path, errno);
        fd.reset();
    }
    return fd;
}

}  // namespace

// The exceptions quote the path as it was passed, while the log lines show it without its outer
// quotes.
WinFile::WinFile(std::wstring_view path, int mode) : path_(stripQuotes(path)), mode_(mode) {
    const std::string native = toUtf8(path_);
    if (mode == kRead) {
        fd_ = openForReading(native);
        if (!fd_.valid()) {
            raise<CannotOpenFileException>(
                {kConstructorPrefix, L"Cannot open file ", path, L" in read-Mode."});
        }
    } else if (mode == kWrite) {
        fd_ = openForWriting(native);
        if (!fd_.valid()) {
            raise<CannotOpenFileException>(
                {kConstructorPrefix, L"Cannot open file ", path, L" in write-Mode."});
        }
    }
}

WinFile::~WinFile() = default;

void WinFile::checkNotErased(std::wstring_view prefix) const {
    if (erased_) {
        raise<FileNotFoundException>({prefix, L" File ", path_, L" was erased."});
    }
}

// A length of 0 or less returns 0 without a system call, but only after the erased and mode
// checks.
int WinFile::writeBuffer(const std::uint8_t* data, int length) {
    constexpr std::wstring_view prefix = L"WinFile::writeBuffer -- ";
    checkNotErased(prefix);
    if (mode_ == kRead) {
        raise<CannotWriteToFileException>(
            {prefix, L" Can't write to file ", path_, L". File is opened readonly."});
    }
    // A short write (a full disk) must not pass for success: write until all is out.
    int written = 0;
    while (written < length) {
        const ssize_t n = !fd_.valid() ? -1
                                       : ::write(fd_.get(), data + written,
                                                 static_cast<std::size_t>(length - written));
        // A signal arrived before any byte was taken, so the same call is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure here, since repeating a write that takes nothing might never
        // end.
        if (n <= 0) {
            if (n < 0) {
                debugOsFailure(prefix, "write", toUtf8(path_), errno);
            } else {
                debugNote(prefix, toUtf8(path_), "the system took no more bytes");
            }
            raise<CannotWriteToFileException>(
                {prefix, L" Can't write to file ", path_, L". Error occured while writing."});
        }
        // After 6 of 10 bytes, the next pass starts at data + 6 and asks for the remaining 4.
        written += static_cast<int>(n);
    }
    return written;
}

int WinFile::readBuffer(std::uint8_t* data, int length) {
    constexpr std::wstring_view prefix = L"WinFile::readBuffer -- ";
    checkNotErased(prefix);
    if (mode_ == kWrite) {
        raise<CannotReadFromFileException>(
            {prefix, L" Can't read from file ", path_, L". File is opened with writeonly-flag."});
    }
    int got = 0;
    // A short read does not end the loop, so a result below `length` means the end of the file was
    // reached. If an error follows some successful reads, the exception replaces the count,
    // although the file position has already moved.
    while (got < length) {
        const ssize_t n =
            !fd_.valid() ? -1
                         : ::read(fd_.get(), data + got, static_cast<std::size_t>(length - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            debugOsFailure(prefix, "read", toUtf8(path_), errno);
            raise<CannotReadFromFileException>(
                {prefix, L" Can't read from file ", path_, L". Error occured while reading."});
        }
        if (n == 0) {
            break;
        }
        got += static_cast<int>(n);
    }
    return got;
}

// Reading byte by byte leaves the file position right after the line feed, so readBuffer() can
// carry on from there. `any` tells an empty line from the end of the file: "a\r\n\nb" gives "a",
// "", "b" and then false. A carriage return with no line feed after it stays in the line.
bool WinFile::getLine(std::string& line) {
    line.clear();
    std::uint8_t byte = 0;
    bool any = false;
    while (readBuffer(&byte, 1) == 1) {
        any = true;
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line.push_back(static_cast<char>(byte));
    }
    return any;
}

std::uint32_t WinFile::getSize() {
    constexpr std::wstring_view prefix = L"WinFile::getSize -- ";
    checkNotErased(prefix);
    struct stat st {};
    // The range is checked before the cast, which would otherwise cut a large size to its low 32
    // bits. The file position is not touched.
    if (!fd_.valid() || fstat(fd_.get(), &st) != 0 || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        raise<CannotReadFileSizeException>({prefix, L" Can't detect size of file ", path_, L"."});
    }
    return static_cast<std::uint32_t>(st.st_size);
}

void WinFile::erase() {
    constexpr std::wstring_view prefix = L"WinFile::erase -- ";
    checkNotErased(prefix);
    // The descriptor is given up and the object marked before unlink, so even a failed deletion
    // leaves it unusable, and a second erase() raises FileNotFoundException.
    fd_.reset();
    erased_ = true;
    if (::unlink(toUtf8(path_).c_str()) != 0) {
        debugOsFailure(prefix, "unlink", toUtf8(path_), errno);
        raise<CannotDeleteFileException>({prefix, L" Can't delete file ", path_, L"."});
    }
}

}  // namespace ZoDor
