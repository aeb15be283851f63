#include "devicelib/platform/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>

namespace ZoDor {
namespace {

constexpr int kNameAttempts = 64;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Unique within the process by the counter, between processes by the pid and the time.
std::string uniquePart(int attempt) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char text[64];
    std::snprintf(text, sizeof text, "%d-%u-%llx-%d", static_cast<int>(::getpid()),
                  counter.fetch_add(1), ticks & 0xFFFFFFFFULL, attempt);
    return text;
}

// ".<name>.part-<unique>", within the file system's limit on a name however long the target's
// name is: the target's part is cut, at a character boundary, to leave room for the rest.
std::string temporaryName(const std::string& name, const std::string& unique) {
    const std::string suffix = ".part-" + unique;
    const std::size_t room = NAME_MAX - 1 - suffix.size();
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return "." + name.substr(0, keep) + suffix;
}

}  // namespace

std::unique_ptr<StagedFile> StagedFile::create(const std::string& finalPath, int& error) {
    error = 0;
    const std::string name = nameOf(finalPath);
    if (name.empty()) {
        error = EISDIR;
        return nullptr;
    }
    // What could not be opened for writing is not replaced either: a folder, a file that is
    // not writable. Nor is what is no regular file: renaming over a device node or a FIFO
    // would put a plain file in its place.
    struct stat st {};
    const bool exists = ::stat(finalPath.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            error = ENOTSUP;
            return nullptr;
        }
        if (::access(finalPath.c_str(), W_OK) != 0) {
            error = errno;
            return nullptr;
        }
    }
    const std::string folder = folderOf(finalPath);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = folder + temporaryName(name, uniquePart(attempt));
        FileDescriptor fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
        if (fd.valid()) {
            // A file that replaces another keeps its permissions: a private file stays private.
            if (exists && ::fchmod(fd.get(), st.st_mode & 0777) != 0) {
                error = errno;
                fd.reset();
                ::unlink(temporary.c_str());
                return nullptr;
            }
            return std::unique_ptr<StagedFile>(
                new StagedFile(finalPath, std::move(temporary), std::move(fd)));
        }
        if (errno != EEXIST) {
            error = errno;
            return nullptr;
        }
    }
    error = EEXIST;
    return nullptr;
}

StagedFile::StagedFile(std::string finalPath, std::string temporaryPath, FileDescriptor fd)
    : finalPath_(std::move(finalPath)),
      temporaryPath_(std::move(temporaryPath)),
      fd_(std::move(fd)) {}

StagedFile::~StagedFile() { discard(); }

int StagedFile::write(const std::uint8_t* data, std::size_t length) {
    if (!fd_.valid()) {
        return EBADF;
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd_.get(), data + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int StagedFile::commit() {
    if (!fd_.valid()) {
        return EBADF;
    }
    if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) {
        return errno;
    }
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        return errno;
    }
    committed_ = true;
    fd_.reset();
    return 0;
}

void StagedFile::discard() {
    fd_.reset();
    if (!committed_ && !discarded_) {
        ::unlink(temporaryPath_.c_str());
        discarded_ = true;
    }
}

}  // namespace ZoDor
