#pragma once

#include <unistd.h>

#include <utility>

namespace ZoDor {

// Owns one file descriptor and closes it on destruction: the one owner of every descriptor
// the library opens (devices, lock and map files, sockets, events), so that no path, an
// exception included, leaves one open. An flock taken on the descriptor goes with it.
// Move-only. Changing it (reset, move) needs the same care as any other object shared
// between threads; get() may be called from several threads at once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace ZoDor
