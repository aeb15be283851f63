/*
 * Opens a pseudo-terminal, moves bytes through its master end and can make its slave end look busy
 * to others. The constructor makes the master non-blocking, and the read and write loops rely on
 * that, using poll to wait. Holding the slave opens it a second time, in this process or in a
 * forked child, and the held state is guarded by the mutex. A child holder is steered through two
 * pipes: one reports whether it got the line, the other tells it to exit when closed.
 */
#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace kxtest {
namespace {

// Needs a descriptor from its own open call, because flock belongs to the open file description
// and so conflicts even within one process. LOCK_NB makes a line locked elsewhere fail at once
// with -1 instead of blocking.
int openExclusively(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// The exclusive flag belongs to the terminal, not to the descriptor, and the pair's own slave
// descriptor keeps the terminal open. Closing alone would drop the lock but leave the flag set.
void closeExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

}  // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    slavePath_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Until the port configures the line, nothing the device sends may be echoed or changed.
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
    releaseSlave();
    ::close(slave_);
    ::close(master_);
}

// Returns only once the master has taken all the bytes. A short write moves done forward, and a
// full buffer (EAGAIN) waits up to 100 ms for room before the next try.
void PtyPair::writeToHost(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("cannot write to the pty master");
        } else {
            pollfd fd{master_, POLLOUT, 0};
            ::poll(&fd, 1, 100);
        }
    }
}

void PtyPair::writeToHost(std::string_view bytes) {
    writeToHost(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> PtyPair::readFromHost(std::size_t count, int realMs) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (bytes.size() < count) {
        std::uint8_t buffer[256];
        // Asking for no more than is missing leaves any surplus for the next call: for a count of
        // 300 the reads ask for at most 256 and then, if that came in full, 44.
        const std::size_t want = std::min(sizeof buffer, count - bytes.size());
        const ssize_t n = ::read(master_, buffer, want);
        if (n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
            continue;
        }
        // The clock is looked at only when a read brings nothing, so bytes already waiting are
        // returned even with a realMs of 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{master_, POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    return bytes;
}

std::vector<std::uint8_t> PtyPair::drainFromHost() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[256];
    for (;;) {
        // The master is non-blocking, so an empty buffer fails the read and ends the loop.
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

termios PtyPair::slaveSettings() const {
    termios settings{};
    ::tcgetattr(slave_, &settings);
    return settings;
}

void PtyPair::setSlaveSettings(const termios& settings) {
    if (::tcsetattr(slave_, TCSANOW, &settings) != 0) {
        throw std::runtime_error("cannot set the pty's line settings");
    }
}

bool PtyPair::exclusiveFlagSet() const {
    int flag = 0;
    return ::ioctl(slave_, TIOCGEXCL, &flag) == 0 && flag != 0;
}

bool PtyPair::holdSlave(Holder holder) {
    std::lock_guard lock(mutex_);
    // Any existing hold counts as success, even if it is of another kind than the one asked for.
    if (heldFd_ >= 0 || heldBy_ > 0) {
        return true;
    }
    if (holder == Holder::ThisProcess) {
        heldFd_ = openExclusively(slavePath_);
        return heldFd_ >= 0;
    }
    if (holder == Holder::FlagOnly) {
        heldFd_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (heldFd_ >= 0 && ::ioctl(heldFd_, TIOCEXCL) != 0) {
            ::close(heldFd_);
            heldFd_ = -1;
        }
        return heldFd_ >= 0;
    }
    // The child sends one byte, 'y' or 'n', through ready. Nothing is ever sent through release:
    // its end of file is the signal to exit.
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(1);
        }
        ::close(ready[0]);
        ::close(release[1]);  // else closing the parent's end would not let this process go
        const int fd = openExclusively(slavePath_);
        const char state = fd >= 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &state, 1);
        char byte = 0;
        // Blocks until the parent closes its end or dies; read then returns 0 and the loop ends.
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        if (fd >= 0) {
            closeExclusive(fd);  // the exclusive flag would outlive this process
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char state = 'n';
    // A child that dies before answering gives end of file here, since the parent's copy of the
    // write end is closed, and that counts as a failure.
    const bool forked = child > 0 && ::read(ready[0], &state, 1) == 1 && state == 'y';
    ::close(ready[0]);
    // A child that answered 'n' is still waiting on release, so the pipe is closed before waitpid;
    // the other order would hang.
    if (!forked) {
        ::close(release[1]);
        if (child > 0) {
            ::waitpid(child, nullptr, 0);
        }
        return false;
    }
    heldBy_ = child;
    heldPipe_ = release[1];
    return true;
}

void PtyPair::releaseSlave() {
    std::lock_guard lock(mutex_);
    if (heldFd_ >= 0) {
        closeExclusive(heldFd_);
        heldFd_ = -1;
    }
    // Waiting for the exit means that the child's lock and flag are gone when this returns.
    if (heldBy_ > 0) {
        ::close(heldPipe_);  // the holder exits, and its descriptor with it
        ::waitpid(heldBy_, nullptr, 0);
        heldBy_ = -1;
        heldPipe_ = -1;
    }
}

bool PtyPair::slaveHeld() const {
    std::lock_guard lock(mutex_);
    return heldFd_ >= 0 || heldBy_ > 0;
}

}  // namespace kxtest
