/*
 * Carries HID reports between a host and a simulated device over a packet socket. Reading waits
 * first and then receives, while sending tries first and waits when the socket is full. Both loop
 * over waitFor, which watches the socket together with an optional stop event, and both measure
 * their time limit on the process clock. The lock and the socket belong to the object until it is
 * destroyed.
 */
#include "devicelib/platform/VirtualHidHandle.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/ReportDescriptor.h"

namespace ZoDor {
namespace {

constexpr std::uint32_t kSetReportWaitMs = 1000;
constexpr int kMaxFlushedReports = 10000;
constexpr std::wstring_view kReadPrefix = L"VirtualHidHandle::readInputReport -- ";
constexpr std::wstring_view kSendPrefix = L"VirtualHidHandle::send -- ";

// Errors after which the call is tried again. EINTR belongs here because a signal says nothing
// about the state of the connection.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Waits for `events` on `fd` or for the stop event. kNoTimeout waits without a limit and,
// having no time-out, outside the process clock.
int waitFor(int fd, short events, std::uint32_t ms, const HidStopEvent* stop, bool& stopped) {
    // poll ignores an entry with a negative descriptor and leaves its revents at 0, so stopped
    // stays false when there is no stop event.
    pollfd fds[2] = {{fd, events, 0}, {stop != nullptr ? stop->fd() : -1, POLLIN, 0}};
    const int rc =
        ms == HidDeviceHandle::kNoTimeout ? ::poll(fds, 2, -1) : currentClock().poll(fds, 2, ms);
    stopped = rc > 0 && fds[1].revents != 0;
    return rc;
}

}  // namespace

VirtualHidHandle::VirtualHidHandle(FileDescriptor lock, FileDescriptor socket,
                                   std::vector<std::uint8_t> reportDescriptor,
                                   std::string socketPath)
    : lock_(std::move(lock)),
      socket_(std::move(socket)),
      reportDescriptor_(std::move(reportDescriptor)),
      socketPath_(std::move(socketPath)) {}

VirtualHidHandle::~VirtualHidHandle() {
    // The connection goes before the lock, so that the next host to get the lock finds this
    // connection closed on the device's side.
    socket_.reset();
    lock_.reset();
}

std::optional<HidCapabilities> VirtualHidHandle::capabilities() {
    return parseReportDescriptor(reportDescriptor_.data(), reportDescriptor_.size());
}

HidIoResult VirtualHidHandle::readInputReport(std::uint8_t* buffer, std::size_t capacity,
                                              std::uint32_t ms, const HidStopEvent& stop) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        std::uint32_t left = ms;
        if (ms != kNoTimeout) {
            // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10
            // it is 32. Once the time is used up, left is 0 and the wait still runs once, so ms =
            // 0 checks for a report that is already there.
            const std::uint32_t elapsed = clock.tickCount() - start;
            left = elapsed >= ms ? 0 : ms - elapsed;
        }
        bool stopped = false;
        const int rc = waitFor(socket_.get(), POLLIN, left, &stop, stopped);
        // Stop is tested before the data. A report that arrived at the same moment stays queued in
        // the socket for a later read.
        if (stopped) {
            return {HidIoStatus::Stopped, 0, 0};
        }
        if (rc < 0 && errno != EINTR) {
            const int error = errno;
            debugOsFailure(kReadPrefix, "poll", socketPath_, error);
            return {HidIoStatus::Failed, 0, error};
        }
        if (rc == 0) {
            return {HidIoStatus::TimedOut, 0, 0};
        }
        // MSG_TRUNC makes recv return the packet's full length. With a 65-byte report and a
        // capacity of 16, n is 65, the result says 16 bytes, and the other 49 are dropped with the
        // packet. MSG_DONTWAIT keeps a false wake-up from blocking past the time limit.
        const ssize_t n = ::recv(socket_.get(), buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
        if (n > 0) {
            return {HidIoStatus::Done, std::min(static_cast<std::size_t>(n), capacity), 0};
        }
        if (n == 0) {
            debugNote(kReadPrefix, socketPath_, "the device is gone");
            return {HidIoStatus::Failed, 0, 0};
        }
        if (!wouldBlock(errno)) {
            const int error = errno;
            debugOsFailure(kReadPrefix, "recv", socketPath_, error);
            return {HidIoStatus::Failed, 0, error};
        }
    }
}

HidIoResult VirtualHidHandle::writeOutputReport(const std::uint8_t* data, std::size_t length,
                                                std::uint32_t ms, const HidStopEvent& stop) {
    return send(data, length, ms, &stop);
}

bool VirtualHidHandle::setOutputReport(const std::uint8_t* data, std::size_t length) {
    // Without a stop event, a device that does not read can hold the caller here for the whole
    // kSetReportWaitMs.
    const HidIoResult result = send(data, length, kSetReportWaitMs, nullptr);
    return result.status == HidIoStatus::Done && result.bytes == length;
}

void VirtualHidHandle::flushInput() {
    std::uint8_t scratch[1];
    // One byte of scratch is enough, since recv discards the rest of a packet. The cap ends the
    // loop even if the device sends as fast as this reads.
    for (int i = 0; i < kMaxFlushedReports; ++i) {
        if (::recv(socket_.get(), scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) <= 0) {
            return;
        }
    }
}

HidIoResult VirtualHidHandle::send(const std::uint8_t* data, std::size_t length, std::uint32_t ms,
                                   const HidStopEvent* stop) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    bool waited = false;
    for (;;) {
        // MSG_NOSIGNAL turns a closed connection into an EPIPE error; without it the process would
        // get SIGPIPE, which ends it by default.
        const ssize_t n = ::send(socket_.get(), data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            return {HidIoStatus::Done, static_cast<std::size_t>(n), 0, waited};
        }
        if (!wouldBlock(errno)) {
            const int error = errno;
            debugOsFailure(kSendPrefix, "send", socketPath_, error);
            return {HidIoStatus::Failed, 0, error, waited};
        }
        std::uint32_t left = ms;
        if (ms != kNoTimeout) {
            const std::uint32_t elapsed = clock.tickCount() - start;
            if (elapsed >= ms) {
                return {HidIoStatus::TimedOut, 0, 0};
            }
            left = ms - elapsed;
        }
        bool stopped = false;
        const int rc = waitFor(socket_.get(), POLLOUT, left, stop, stopped);
        if (stopped) {
            return {HidIoStatus::Stopped, 0, 0, true};
        }
        if (rc == 0) {
            return {HidIoStatus::TimedOut, 0, 0, true};
        }
        waited = true;
    }
}

}  // namespace ZoDor
