#include "devicelib/platform/HidrawHandle.h"

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <vector>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/ReportDescriptor.h"

namespace ZoDor {
namespace {

constexpr int kMaxFlushedReports = 10000;

}  // namespace

HidrawHandle::HidrawHandle(HidFd fd) : fd_(std::move(fd)) {}

std::optional<HidCapabilities> HidrawHandle::capabilities() {
    int size = 0;
    if (::ioctl(fd_.get(), HIDIOCGRDESCSIZE, &size) != 0 || size <= 0 ||
        size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    if (::ioctl(fd_.get(), HIDIOCGRDESC, &descriptor) != 0) {
        return std::nullopt;
    }
    return parseReportDescriptor(descriptor.value, descriptor.size);
}

HidIoResult HidrawHandle::readInputReport(std::uint8_t* buffer, std::size_t capacity,
                                          std::uint32_t ms, const HidStopEvent& stop) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        int rc = 0;
        if (ms == kNoTimeout) {
            rc = ::poll(fds, 2, -1);
        } else {
            const std::uint32_t elapsed = clock.tickCount() - start;
            rc = clock.poll(fds, 2, elapsed >= ms ? 0 : ms - elapsed);
        }
        if (rc > 0 && fds[1].revents != 0) {
            return {HidIoStatus::Stopped, 0, 0};
        }
        if (rc < 0 && errno != EINTR) {
            return {HidIoStatus::Failed, 0, errno};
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
            return {HidIoStatus::Failed, 0, 0};
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return {HidIoStatus::Failed, 0, errno};
        }
    }
}

HidIoResult HidrawHandle::writeOutputReport(const std::uint8_t* data, std::size_t length,
                                            std::uint32_t /*ms*/, const HidStopEvent& /*stop*/) {
    for (;;) {
        const ssize_t n = ::write(fd_.get(), data, length);
        if (n >= 0) {
            return {HidIoStatus::Done, static_cast<std::size_t>(n), 0};
        }
        if (errno != EINTR) {
            return {HidIoStatus::Failed, 0, errno};
        }
    }
}

bool HidrawHandle::setOutputReport(const std::uint8_t* data, std::size_t length) {
#ifdef HIDIOCSOUTPUT
    // The control-channel request; kernels before 5.11 do not know it, then the report goes
    // over the interrupt channel like any output report.
    std::vector<std::uint8_t> report(data, data + length);
    const int rc = ::ioctl(fd_.get(), HIDIOCSOUTPUT(length), report.data());
    if (rc >= 0) {
        return true;
    }
    if (errno != ENOTTY && errno != EINVAL) {
        return false;
    }
#endif
    const ssize_t n = ::write(fd_.get(), data, length);
    return n >= 0 && static_cast<std::size_t>(n) == length;
}

void HidrawHandle::flushInput() {
    std::uint8_t scratch[HID_MAX_DESCRIPTOR_SIZE];
    for (int i = 0; i < kMaxFlushedReports; ++i) {
        if (::read(fd_.get(), scratch, sizeof scratch) <= 0) {
            return;
        }
    }
}

}  // namespace ZoDor
