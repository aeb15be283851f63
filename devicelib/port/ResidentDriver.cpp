/*
 * Finds a resident braille driver's window over the session bus and asks it to release a device or
 * take it back. A suspend call connects, looks the window up, queries the port in use, and sends
 * the release and sleeps only if the answer allows it. A resume call makes no lookup: it messages
 * the window that the last lookup stored, so it depends on an earlier suspend or find call.
 */
#include "devicelib/port/ResidentDriver.h"

#include <memory>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/WindowMessageBus.h"

namespace ZoDor {
namespace {

// wParam and lParam of the driver server's messages.
constexpr std::uint64_t kServerQueryWParam = 1;
constexpr std::int64_t kServerQueryLParam = 2;
constexpr std::uint64_t kServerHandOverWParam = 100;
constexpr std::int64_t kServerReleaseLParam = 1;
constexpr std::int64_t kServerTakeBackLParam = 0;

}  // namespace

ResidentDriver& ResidentDriver::instance() {
    static ResidentDriver driver;
    return driver;
}

// The stored handle is replaced on each lookup, with an empty one when nothing was found, while
// the stored kind and message change only for a window that was found. A server whose message
// cannot be registered is stored too, yet the caller gets nothing and so sends no query or
// release.
std::optional<ResidentDriver::Window> ResidentDriver::lookUp(WindowMessageBus* bus) {
    Window found;
    bool succeeded = false;
    if (bus != nullptr) {
        if (auto server = bus->findWindow(kServerClass, kServerTitle)) {
            found.handle = std::move(*server);
            found.kind = ResidentDriverKind::DriverServer;
            found.message = WindowMessageBus::registerWindowMessage(kServerMessageName);
            succeeded = found.message != 0;
        } else if (auto quorlin = bus->findWindow(kQuorlinClass, kQuorlinTitle)) {
            found.handle = std::move(*quorlin);
            found.kind = ResidentDriverKind::Quorlin;
            succeeded = true;
        }
    }
    std::lock_guard lock(mutex_);
    window_.handle = found.handle;
    if (!found.handle.empty()) {
        window_.kind = found.kind;
        if (found.kind == ResidentDriverKind::DriverServer) {
            window_.message = found.message;
        }
    }
    if (!succeeded) {
        return std::nullopt;
    }
    // For Quorlin this is whatever an earlier server lookup left; the Quorlin branches send fixed
    // message numbers and do not read it.
    found.message = window_.message;
    return found;
}

ResidentDriver::Window ResidentDriver::lastWindow() const {
    std::lock_guard lock(mutex_);
    return window_;
}

bool ResidentDriver::findResidentDriver() {
    const std::unique_ptr<WindowMessageBus> bus = WindowMessageBus::connectSession();
    return lookUp(bus.get()).has_value();
}

std::int64_t ResidentDriver::queryPortInUse(WindowMessageBus& bus, const Window& window) {
    if (window.kind == ResidentDriverKind::DriverServer) {
        return bus.sendMessage(window.handle, window.message, kServerQueryWParam,
                               kServerQueryLParam);
    }
    // An answer of 0x0300 gives (0x0300 >> 8) & 0xFF = 3, that is COM 3.
    return (bus.sendMessage(window.handle, kQuorlinQuery, 0, 0) >> 8) & 0xFF;
}

void ResidentDriver::sendRelease(WindowMessageBus& bus, const Window& window) {
    if (window.kind == ResidentDriverKind::DriverServer) {
        bus.sendMessage(window.handle, window.message, kServerHandOverWParam, kServerReleaseLParam);
    } else {
        bus.sendMessage(window.handle, kQuorlinRelease, 0, 0);
    }
}

void ResidentDriver::sendTakeBack(WindowMessageBus& bus, const Window& window) {
    if (window.kind == ResidentDriverKind::DriverServer) {
        bus.sendMessage(window.handle, window.message, kServerHandOverWParam,
                        kServerTakeBackLParam);
    } else {
        bus.sendMessage(window.handle, kQuorlinQuery, 0, 0);
    }
}

void ResidentDriver::suspendResidentDriver(int comNumber) {
    const std::unique_ptr<WindowMessageBus> bus = WindowMessageBus::connectSession();
    const std::optional<Window> window = lookUp(bus.get());
    if (!window) {
        return;
    }
    const std::int64_t inUse = queryPortInUse(*bus, *window);
    // For COM 3, the answers 3 and 0 lead to a release; an answer of 5 means the driver works on
    // another port, so it is left alone and no time is spent waiting.
    if (inUse == comNumber || inUse == 0) {
        sendRelease(*bus, *window);
        currentClock().sleep(kSerialReleaseWaitMs);
    }
}

void ResidentDriver::suspendResidentDriver() {
    const std::unique_ptr<WindowMessageBus> bus = WindowMessageBus::connectSession();
    const std::optional<Window> window = lookUp(bus.get());
    if (!window) {
        return;
    }
    // A HID device has no COM number to compare, so a driver that reports one is left alone.
    if (queryPortInUse(*bus, *window) == 0) {
        sendRelease(*bus, *window);
        currentClock().sleep(kHidReleaseWaitMs);
    }
}

void ResidentDriver::resumeResidentDriver() {
    currentClock().sleep(kResumeWaitMs);
    resumeResidentDriverImmediately();
}

void ResidentDriver::resumeResidentDriverImmediately() {
    // Working on a copy keeps the lock out of the bus calls below.
    const Window window = lastWindow();
    if (window.handle.empty()) {
        return;
    }
    if (const std::unique_ptr<WindowMessageBus> bus = WindowMessageBus::connectSession()) {
        sendTakeBack(*bus, window);
    }
}

ResidentDriverKind ResidentDriver::kind() const {
    std::lock_guard lock(mutex_);
    return window_.kind;
}

void ResidentDriver::reset() {
    std::lock_guard lock(mutex_);
    window_ = Window{};
}

}  // namespace ZoDor
