#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "devicelib/platform/FileDescriptor.h"

struct sd_bus;
struct sd_bus_slot;

namespace ZoDor {

// The other side of WindowMessageBus: one "window" on the session bus that answers window
// messages. Resident driver stand-ins (the test fakes, a simulator) are built on it.
//
// The constructor connects, publishes the window (see WindowMessageBus.h for the names) and
// starts a thread of its own that serves it; the handler runs on that thread, one message at a
// time, and its result is the answer. The destructor withdraws the window and joins the thread.
class WindowMessageService {
public:
    using Handler = std::function<std::int64_t(std::uint32_t message, std::uint64_t wParam,
                                               std::int64_t lParam)>;

    // Throws std::runtime_error when there is no session bus or the window's name is taken.
    WindowMessageService(const std::string& className, std::string title, Handler handler);
    ~WindowMessageService();
    WindowMessageService(const WindowMessageService&) = delete;
    WindowMessageService& operator=(const WindowMessageService&) = delete;

    // The unique bus name of the service's connection: the handle a lookup finds.
    const std::string& handle() const { return handle_; }

private:
    struct Callbacks;  // the bus's entry points, defined with the implementation
    friend struct Callbacks;

    void serve();

    std::string title_;
    Handler handler_;
    std::string handle_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    FileDescriptor stopEvent_;
    std::thread thread_;
};

}  // namespace ZoDor
