/*
 * A one-way stop signal built on an eventfd: set() makes the descriptor readable, and since no
 * method here reads it back, every later isSet() or waitFor() sees it at once.
 */
#include "devicelib/platform/HidStopEvent.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <system_error>

#include "devicelib/platform/Clock.h"

namespace ZoDor {

HidStopEvent::HidStopEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_.valid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

void HidStopEvent::set() {
    // The counter is never read, so the descriptor stays readable: manual reset, never reset.
    const eventfd_t one = 1;
    // Non-blocking, so even a full counter cannot hold up the caller; the descriptor is readable
    // then anyway.
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

bool HidStopEvent::isSet() const {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool HidStopEvent::waitFor(std::uint32_t ms) const {
    pollfd p{fd_.get(), POLLIN, 0};
    return currentClock().poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace ZoDor
