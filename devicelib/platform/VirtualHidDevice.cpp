/*
 * Plays a HID device to host programs by way of a listening Unix socket and a descriptor file
 * beside it. Plugging in creates both under a fresh name; unplugging removes them, sets the stop
 * event and drops the connections. Receiving, sending and asking for a host first accept waiting
 * connections and discard finished ones; reports are read from the oldest connection and sent to
 * the newest if it is live. After construction, shared state is touched under one mutex, but waits
 * happen outside it on shared copies of the descriptors, so that unplugging can interrupt them.
 */
#include "devicelib/platform/VirtualHidDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/VirtualHidPath.h"

namespace ZoDor {
namespace {

using SharedFd = std::shared_ptr<FileDescriptor>;

constexpr int kListenBacklog = 8;
constexpr std::uint32_t kSendWaitMs = 1000;
constexpr unsigned kMaxGenerationTries = 1000;

// POLLHUP is reported even while unread reports remain, so a hung-up connection may still have
// data to take.
bool peerHungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// True when the connection has nothing left to deliver: the host closed it and every report
// it sent before has been taken.
bool drained(int fd) {
    std::uint8_t byte = 0;
    // MSG_PEEK leaves the report in the queue for the real read. EAGAIN means an open connection
    // that is idle, which does not count as drained.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// Hosts connect to the listening socket; connections are kept in arrival order. Only the
// newest one can be live: a host that connects while another is still connected is refused
// (closed at once). Older entries belong to hosts that have closed and may still hold
// reports, which are delivered before those of the next host, so nothing a host sent just
// before closing is lost.
class VirtualHidDevice::Impl {
public:
    Impl(const VirtualHidDescription& d, std::string directory)
        : description_(d), directory_(std::move(directory)) {
        // Vendor ID 0 stands for the configured one; resolved once here, it stays the same over
        // later plug-ins.
        if (description_.vendorId == 0) {
            description_.vendorId = configuredHidVendorId();
        }
    }

    VirtualHidDescription description_;
    std::string directory_;

    mutable std::mutex mutex_;
    bool plugged_ = false;
    // Raised for each name tried and not reset, so plugging in again gives a new socket name and
    // path.
    unsigned generation_ = 0;
    std::string socketPath_;
    std::string infoPath_;
    SharedFd listen_;
    std::shared_ptr<HidStopEvent> unplugged_;  // one per plugged-in period
    std::deque<SharedFd> connections_;

    // Methods ending in Locked expect the caller to hold mutex_. Looking at the last entry is
    // enough, since acceptLocked adds a connection just when none is live.
    SharedFd liveLocked() const {
        if (!connections_.empty() && !peerHungUp(connections_.back()->get())) {
            return connections_.back();
        }
        return nullptr;
    }

    void acceptLocked() {
        if (!listen_) {
            return;
        }
        // Runs until accept4 fails, normally because the queue is empty. If host A is live, a
        // waiting B is closed at once; if A has closed with two reports unread, B is queued behind
        // A.
        for (;;) {
            const int fd =
                ::accept4(listen_->get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                return;
            }
            auto connection = std::make_shared<FileDescriptor>(fd);
            if (liveLocked()) {
                continue;  // refused: closed when `connection` goes
            }
            connections_.push_back(std::move(connection));
        }
    }

    // Stops at the first connection that is open or still has something to deliver, which keeps
    // the arrival order.
    void pruneLocked() {
        while (!connections_.empty() && drained(connections_.front()->get())) {
            connections_.pop_front();
        }
    }

    void plugInLocked() {
        const std::string name = description_.name.empty() ? "dev" : description_.name;
        // A name held by a live device costs one try; system errors throw out of bindAt and end
        // the search.
        for (unsigned tries = 0; tries < kMaxGenerationTries; ++tries) {
            ++generation_;
            const std::string socketPath =
                directory_ + "/" +
                virtualHidSocketName(description_.vendorId, description_.productId,
                                     description_.interfaceNumber, name, generation_);
            if (bindAt(socketPath)) {
                return;
            }
        }
        throw std::runtime_error("VirtualHidDevice: no free socket name for " + name);
    }

    // Creates the device's files at `socketPath`; false when a live device already has it.
    bool bindAt(const std::string& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.size() >= sizeof address.sun_path) {
            throw std::length_error("VirtualHidDevice: socket path too long: " + socketPath);
        }
        socketPath.copy(address.sun_path, socketPath.size());

        const std::string infoPath = socketPath + std::string(kVirtualHidInfoSuffix);
        auto listening = std::make_shared<FileDescriptor>(
            ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!listening->valid()) {
            throwSystemError("VirtualHidDevice: socket");
        }
        if (::bind(listening->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0) {
            if (errno != EADDRINUSE) {
                throwSystemError("VirtualHidDevice: bind");
            }
            const auto live = listeningUnixSocketPaths();
            // Without the list of listening sockets the file might belong to a running device, so
            // it is left alone and the name counts as taken.
            if (!live || live->count(socketPath) != 0) {
                return false;
            }
            ::unlink(socketPath.c_str());  // left behind by a process that died
            if (::bind(listening->get(), reinterpret_cast<const sockaddr*>(&address),
                       sizeof address) != 0) {
                return false;
            }
        }
        // The descriptor file must exist before hosts can connect: they lock and read it first.
        if (!writeInfoFile(infoPath) || ::listen(listening->get(), kListenBacklog) != 0) {
            // Saved because unlink may overwrite errno before it is thrown.
            const int error = errno;
            ::unlink(socketPath.c_str());
            ::unlink(infoPath.c_str());
            errno = error;
            throwSystemError("VirtualHidDevice: listen");
        }
        // Members change once the socket listens, so a failed bind or listen leaves the device
        // unplugged.
        socketPath_ = socketPath;
        infoPath_ = infoPath;
        listen_ = std::move(listening);
        unplugged_ = std::make_shared<HidStopEvent>();
        plugged_ = true;
        return true;
    }

    bool writeInfoFile(const std::string& infoPath) const {
        const auto descriptor = virtualHidReportDescriptor(description_.inputReportLength,
                                                           description_.outputReportLength);
        FileDescriptor fd(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd.valid()) {
            return false;
        }
        return ::write(fd.get(), descriptor.data(), descriptor.size()) ==
               static_cast<ssize_t>(descriptor.size());
    }

    // The files go first, so that new hosts no longer find the device; the event then wakes
    // waiting calls, whose own shared pointers keep the descriptors open until they return. A
    // second call does nothing.
    void unplugLocked() {
        if (!plugged_) {
            return;
        }
        ::unlink(socketPath_.c_str());
        ::unlink(infoPath_.c_str());
        unplugged_->set();
        listen_.reset();
        connections_.clear();
        plugged_ = false;
    }
};

VirtualHidDevice::VirtualHidDevice(const VirtualHidDescription& d, std::string directory)
    : impl_(std::make_unique<Impl>(d, std::string())) {
    std::string folder = virtualHidDirectory(directory);
    if (folder.empty()) {
        throw std::invalid_argument(
            "VirtualHidDevice: no folder given and the setting virtual_hid_dir is not set");
    }
    // Creates one folder level, for the owner alone; a folder that exists already is accepted.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throwSystemError("VirtualHidDevice: mkdir");
    }
    impl_->directory_ = virtualHidDirectory(folder);
    std::lock_guard lock(impl_->mutex_);
    impl_->plugInLocked();
}

VirtualHidDevice::~VirtualHidDevice() { unplug(); }

// The socket path is not cleared on unplugging, so this still gives the last path until plugIn
// makes a new one.
std::wstring VirtualHidDevice::path() const {
    std::lock_guard lock(impl_->mutex_);
    return virtualHidPathForSocket(impl_->socketPath_);
}

// Takes the oldest waiting report, or returns false on time-out or unplugging; report is changed
// just on success. With ms 0 it looks without waiting.
bool VirtualHidDevice::receiveReport(std::vector<std::uint8_t>& report, std::uint32_t ms) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        SharedFd connection;
        SharedFd listening;
        std::shared_ptr<HidStopEvent> unplugged;
        {
            std::lock_guard lock(impl_->mutex_);
            if (!impl_->plugged_) {
                return false;
            }
            impl_->acceptLocked();
            impl_->pruneLocked();
            listening = impl_->listen_;
            unplugged = impl_->unplugged_;
            if (!impl_->connections_.empty()) {
                connection = impl_->connections_.front();
                std::uint8_t buffer[65536];
                const ssize_t n = ::recv(connection->get(), buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    report.assign(buffer, buffer + n);
                    return true;
                }
                // This connection is finished; the next in line is tried at once, without waiting.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    impl_->connections_.pop_front();
                    continue;
                }
            }
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= ms) {
            return false;
        }
        pollfd fds[3] = {
            {unplugged->fd(), POLLIN, 0}, {listening->get(), POLLIN, 0}, {-1, POLLIN, 0}};
        // poll skips an entry with fd -1, so without a host it waits for a new connection,
        // unplugging or the time-out.
        if (connection) {
            fds[2].fd = connection->get();
        }
        clock.poll(fds, 3, ms - elapsed);
        if (fds[0].revents != 0) {
            return false;
        }
    }
}

bool VirtualHidDevice::sendReport(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length == 0) {
        return false;
    }
    SharedFd connection;
    std::shared_ptr<HidStopEvent> unplugged;
    {
        std::lock_guard lock(impl_->mutex_);
        if (!impl_->plugged_) {
            return false;
        }
        impl_->acceptLocked();
        impl_->pruneLocked();
        connection = impl_->liveLocked();
        unplugged = impl_->unplugged_;
    }
    if (!connection) {
        return false;
    }
    // A host that does not read makes the device wait, as a USB device waits for the host to
    // poll its endpoint; a host that stops reading for a second loses the report.
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(connection->get(), data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<std::size_t>(n) == length;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= kSendWaitMs) {
            return false;
        }
        pollfd fds[2] = {{unplugged->fd(), POLLIN, 0}, {connection->get(), POLLOUT, 0}};
        clock.poll(fds, 2, kSendWaitMs - elapsed);
        if (fds[0].revents != 0) {
            return false;
        }
    }
}

// Accepts waiting hosts first, so that one that connected since the last call counts.
bool VirtualHidDevice::hostConnected() const {
    std::lock_guard lock(impl_->mutex_);
    impl_->acceptLocked();
    impl_->pruneLocked();
    return impl_->liveLocked() != nullptr;
}

void VirtualHidDevice::unplug() {
    std::lock_guard lock(impl_->mutex_);
    impl_->unplugLocked();
}

// Does nothing when already plugged in, so the current path and connections stay.
void VirtualHidDevice::plugIn() {
    std::lock_guard lock(impl_->mutex_);
    if (!impl_->plugged_) {
        impl_->plugInLocked();
    }
}

}  // namespace ZoDor
