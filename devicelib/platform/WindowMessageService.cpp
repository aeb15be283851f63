/*
 * Publishes one window on the session bus and answers its messages from a thread of its own. The
 * constructor connects, publishes the object, claims the name and starts the thread as its last
 * step; from then on serve drives the connection and sd-bus calls the two callbacks from there.
 * The destructor signals the stop event and joins the thread before it releases the bus.
 */
#include "devicelib/platform/WindowMessageService.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "devicelib/platform/WindowMessageBus.h"

namespace ZoDor {

// sd-bus calls plain functions, so these are static and get the service object back through
// userdata.
struct WindowMessageService::Callbacks {
    static int onSendMessage(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int onTitle(sd_bus* bus, const char* path, const char* interface, const char* property,
                       sd_bus_message* reply, void* userdata, sd_bus_error* error);
};

int WindowMessageService::Callbacks::onSendMessage(sd_bus_message* call, void* userdata,
                                                   sd_bus_error* /*error*/) {
    auto* self = static_cast<WindowMessageService*>(userdata);
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    const int rc = sd_bus_message_read(call, "utx", &message, &wParam, &lParam);
    if (rc < 0) {
        // A negative return makes sd-bus answer the caller with an error.
        return rc;
    }
    // The handler runs on the service thread, and no other request is served until it returns.
    // WindowMessageBus::sendMessage gives up after kCallTimeoutMs, so the answer of a slower
    // handler is lost. Without a handler the answer is 0.
    const std::int64_t result = self->handler_ ? self->handler_(message, wParam, lParam) : 0;
    return sd_bus_reply_method_return(call, "x", result);
}

int WindowMessageService::Callbacks::onTitle(sd_bus* /*bus*/, const char* /*path*/,
                                             const char* /*interface*/, const char* /*property*/,
                                             sd_bus_message* reply, void* userdata,
                                             sd_bus_error* /*error*/) {
    auto* self = static_cast<WindowMessageService*>(userdata);
    return sd_bus_message_append(reply, "s", self->title_.c_str());
}

WindowMessageService::WindowMessageService(const std::string& className, std::string title,
                                           Handler handler)
    : title_(std::move(title)), handler_(std::move(handler)) {
    // sd-bus keeps a pointer to the table, so it lives as long as the program.
    static const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Title", "s", &Callbacks::onTitle, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("SendMessage", "utx", "x", &Callbacks::onSendMessage,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    // The destructor does not run for a constructor that throws, so the bus objects are released
    // here. The error is a negative errno value, as sd-bus returns it.
    const auto fail = [this](const std::string& what, int error) {
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
        throw std::runtime_error("window service: " + what + ": " + std::strerror(-error));
    };
    int rc = sd_bus_open_user(&bus_);
    if (rc < 0) {
        // A null connection makes the release in fail do nothing.
        bus_ = nullptr;
        fail("no session bus", rc);
    }
    // The object is published before the name is claimed, so a client that finds the name also
    // finds the window behind it.
    rc = sd_bus_add_object_vtable(bus_, &slot_, WindowMessageBus::kWindowObjectPath,
                                  WindowMessageBus::kWindowInterface, kVtable, this);
    if (rc < 0) {
        fail("cannot publish the window object", rc);
    }
    // With flags of 0 the call neither queues for a name nor takes it over, so construction fails
    // while another connection owns the same class name.
    rc = sd_bus_request_name(bus_, WindowMessageBus::windowBusName(className).c_str(), 0);
    if (rc < 0) {
        fail("cannot own the window name", rc);
    }
    const char* unique = nullptr;
    rc = sd_bus_get_unique_name(bus_, &unique);
    if (rc < 0 || unique == nullptr) {
        fail("no unique name", rc < 0 ? rc : -EIO);
    }
    handle_ = unique;
    stopEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.valid()) {
        fail("no stop event", -errno);
    }
    // The thread starts last because serve uses the bus and the stop event at once.
    thread_ = std::thread([this] { serve(); });
}

WindowMessageService::~WindowMessageService() {
    const std::uint64_t one = 1;
    // serve does not read the event back, so it stays signalled and is noticed even if a handler
    // is running at this moment.
    [[maybe_unused]] const ssize_t written = ::write(stopEvent_.get(), &one, sizeof one);
    // The join has to come before the bus is released, since serve still uses it. A handler must
    // not destroy its own service, as the thread would then join itself.
    thread_.join();
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
}

void WindowMessageService::serve() {
    for (;;) {
        const int processed = sd_bus_process(bus_, nullptr);
        if (processed < 0) {
            return;
        }
        if (processed > 0) {
            continue;
        }
        // A server waits for requests without end, so this is a plain poll and not a wait of
        // the process clock; only the stop event ends it.
        pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                         {stopEvent_.get(), POLLIN, 0}};
        std::uint64_t deadlineUsec = 0;
        int timeoutMs = -1;
        // sd-bus gives an absolute time on the monotonic clock in microseconds, while poll wants
        // milliseconds from now. The extra 1 rounds up: 2500 microseconds become 3 ms, where 2
        // would wake too early. The cap of 60000 keeps the value within int, and a later round
        // waits for the rest.
        if (sd_bus_get_timeout(bus_, &deadlineUsec) > 0 && deadlineUsec != UINT64_MAX) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                          static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
            timeoutMs = deadlineUsec <= nowUsec
                            ? 0
                            : static_cast<int>(std::min<std::uint64_t>(
                                  (deadlineUsec - nowUsec) / 1000u + 1, 60000u));
        }
        // After EINTR the revents are still 0 from their initialisation, so the loop goes round
        // again.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

}  // namespace ZoDor
