/*
 * Carries reports between a caller and one open hidraw node. Reads wait on the device and the stop
 * event together, then take one report; writes go directly to the kernel and are repeated only
 * when a signal interrupts them. Failures are told on the debug channel with the node's name, and
 * errno is handed back where the result has room for it. The descriptor must be non-blocking, as
 * reading and flushing both depend on it.
 */
#include "devicelib/platform/HidrawHandle.h"

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/ReportDescriptor.h"

namespace ZoDor {
namespace {

// Bounds flushInput(), so a device that sends as fast as it is read cannot keep the caller there
// for good.
constexpr int kMaxFlushedReports = 10000;
constexpr std::wstring_view kCapabilitiesPrefix = L"HidrawHandle::capabilities -- ";
constexpr std::wstring_view kReadPrefix = L"HidrawHandle::readInputReport -- ";
constexpr std::wstring_view kWritePrefix = L"HidrawHandle::writeOutputReport -- ";
constexpr std::wstring_view kSetReportPrefix = L"HidrawHandle::setOutputReport -- ";

}  // namespace

HidrawHandle::HidrawHandle(FileDescriptor fd, std::string node)
    : fd_(std::move(fd)), node_(std::move(node)) {}

std::optional<HidCapabilities> HidrawHandle::capabilities() {
    int size = 0;
    if (::ioctl(fd_.get(), HIDIOCGRDESCSIZE, &size) != 0) {
        debugOsFailure(kCapabilitiesPrefix, "ioctl HIDIOCGRDESCSIZE", node_, errno);
        return std::nullopt;
    }
    // The size must fit the fixed array in hidraw_report_descriptor, and an empty descriptor has
    // no lengths to give.
    if (size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        debugNote(kCapabilitiesPrefix, node_,
                  "report descriptor of " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    // The kernel reads this field to learn how many bytes to copy, so it has to be set before the
    // request.
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd_.get(), HIDIOCGRDESC, &descriptor) != 0) {
        debugOsFailure(kCapabilitiesPrefix, "ioctl HIDIOCGRDESC", node_, errno);
        return std::nullopt;
    }
    auto capabilities = parseReportDescriptor(descriptor.value, descriptor.size);
    if (!capabilities) {
        debugNote(kCapabilitiesPrefix, node_, "the report descriptor cannot be read");
    }
    return capabilities;
}

HidIoResult HidrawHandle::readInputReport(std::uint8_t* buffer, std::size_t capacity,
                                          std::uint32_t ms, const HidStopEvent& stop) {
    Clock& clock = currentClock();
    // The start is taken once, so rounds that bring no report use up the same time-out. The
    // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        int rc = 0;
        if (ms == kNoTimeout) {
            rc = ::poll(fds, 2, -1);
        } else {
            const std::uint32_t elapsed = clock.tickCount() - start;
            // With `ms` 100 and 30 gone, 70 are left; with 120 gone, the wait is 0, which still
            // picks up a report that is already there.
            rc = clock.poll(fds, 2, elapsed >= ms ? 0 : ms - elapsed);
        }
        // Checked before the device, so a set stop event wins over a waiting report, which is left
        // unread.
        if (rc > 0 && fds[1].revents != 0) {
            return {HidIoStatus::Stopped, 0, 0};
        }
        // An interrupted poll falls through to the read, which finds a report or reports EAGAIN
        // and starts another round.
        if (rc < 0 && errno != EINTR) {
            const int error = errno;
            debugOsFailure(kReadPrefix, "poll", node_, error);
            return {HidIoStatus::Failed, 0, error};
        }
        if (rc == 0) {
            return {HidIoStatus::TimedOut, 0, 0};
        }
        // The kernel hands out one report per read and cuts it to the buffer.
        const ssize_t n = ::read(fd_.get(), buffer, capacity);
        if (n > 0) {
            return {HidIoStatus::Done, static_cast<std::size_t>(n), 0};
        }
        if (n == 0) {
            debugNote(kReadPrefix, node_, "end of the device's reports");
            return {HidIoStatus::Failed, 0, 0};
        }
        // These three mean only that no report was there this time. Anything else, such as an
        // unplugged device, ends the read; the poll's own error flags are not examined because the
        // read brings the error out.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            debugOsFailure(kReadPrefix, "read", node_, error);
            return {HidIoStatus::Failed, 0, error};
        }
    }
}

HidIoResult HidrawHandle::writeOutputReport(const std::uint8_t* data, std::size_t length,
                                            std::uint32_t /*ms*/, const HidStopEvent& /*stop*/) {
    for (;;) {
        const ssize_t n = ::write(fd_.get(), data, length);
        if (n >= 0) {
            // A short count is still Done, so the caller has to compare `bytes` with the length it
            // asked for.
            return {HidIoStatus::Done, static_cast<std::size_t>(n), 0};
        }
        if (errno != EINTR) {
            const int error = errno;
            debugOsFailure(kWritePrefix, "write", node_, error);
            return {HidIoStatus::Failed, 0, error};
        }
    }
}

bool HidrawHandle::setOutputReport(const std::uint8_t* data, std::size_t length) {
    // The kernel's one path for output reports (see the class comment).
    for (;;) {
        const ssize_t n = ::write(fd_.get(), data, length);
        // Unlike writeOutputReport(), a short write counts as failure here, since the caller gets
        // no byte count.
        if (n >= 0 && static_cast<std::size_t>(n) == length) {
            return true;
        }
        if (n >= 0) {
            debugNote(kSetReportPrefix, node_,
                      "the device took " + std::to_string(n) + " of " + std::to_string(length) +
                          " bytes");
            return false;
        }
        if (errno != EINTR) {
            debugOsFailure(kSetReportPrefix, "write", node_, errno);
            return false;
        }
    }
}

void HidrawHandle::flushInput() {
    std::uint8_t scratch[HID_MAX_DESCRIPTOR_SIZE];
    for (int i = 0; i < kMaxFlushedReports; ++i) {
        // Each read removes one report, and an empty queue fails with EAGAIN, which ends the loop.
        if (::read(fd_.get(), scratch, sizeof scratch) <= 0) {
            return;
        }
    }
}

}  // namespace ZoDor
