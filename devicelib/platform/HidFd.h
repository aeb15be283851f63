#pragma once

#include <unistd.h>

#include <utility>

namespace ZoDor {

// Owns one file descriptor of the HID backends and closes it on destruction.
class HidFd {
public:
    HidFd() = default;
    explicit HidFd(int fd) : fd_(fd) {}
    ~HidFd() { reset(); }
    HidFd(HidFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HidFd& operator=(HidFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    HidFd(const HidFd&) = delete;
    HidFd& operator=(const HidFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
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
