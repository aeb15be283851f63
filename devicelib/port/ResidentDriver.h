#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ZoDor {

class WindowMessageBus;

// Which resident braille driver the last successful lookup found.
enum class ResidentDriverKind : int {
    DriverServer = 0,  // the maker's driver server, window class "Kestrix_Server"
    Quorlin = 1,       // the "QUORLIN32" window
};

// Coordination with a resident screen-reader driver that may hold a display's port: the
// ports ask it to release the device when opening fails because the device is busy, and hand
// the device back when they close.
//
// The driver's "window" is found and messaged through WindowMessageBus (the D-Bus session
// bus; see WindowMessageBus.h for bus names, object path, interface and method):
//
//   kind          window class       title              query           release       take back
//   DriverServer  "Kestrix_Server"   "Kestrix Server"   (M, 1, 2)       (M, 100, 1)   (M, 100, 0)
//   Quorlin       "QUORLIN32"        "QUORLIN32"        (1138, 0, 0)    (1137, 0, 0)  (1138, 0, 0)
//
// M is the registered message "Kestrix_Server". The query answers the COM port the driver
// uses (0 for none); the Quorlin driver answers it in bits 8 to 15.
//
// Without a session bus, or without a driver on it, the lookup finds nothing: nothing is sent
// and nothing waits.
//
// One object per process (instance()), shared by all ports and safe to call from any thread.
// It remembers the window, kind and message of the last lookup under a lock; the bus calls and
// waits run without the lock. Waits go through currentClock().
class ResidentDriver {
public:
    static constexpr std::string_view kServerClass = "Kestrix_Server";
    static constexpr std::string_view kServerTitle = "Kestrix Server";
    static constexpr std::string_view kServerMessageName = "Kestrix_Server";
    static constexpr std::string_view kQuorlinClass = "QUORLIN32";
    static constexpr std::string_view kQuorlinTitle = "QUORLIN32";
    static constexpr std::uint32_t kQuorlinRelease = 1137;  // WM_USER + 113
    static constexpr std::uint32_t kQuorlinQuery = 1138;    // WM_USER + 114, also take back
    static constexpr std::uint32_t kSerialReleaseWaitMs = 750;
    static constexpr std::uint32_t kHidReleaseWaitMs = 1500;
    static constexpr std::uint32_t kResumeWaitMs = 750;

    static ResidentDriver& instance();

    // Looks for the driver server, then for the Quorlin window, and remembers what it found
    // (nothing, when neither is there; the kind then stays as it was). True when a driver was
    // found (and, for the server, its message registered).
    bool findResidentDriver();

    // A serial port cannot open COM `comNumber`: when a driver is found and uses that port or
    // none, ask it to release the device and wait 750 ms.
    void suspendResidentDriver(int comNumber);

    // A USB-HID port cannot open its device: when a driver is found and uses no COM port, ask
    // it to release the device and wait 1500 ms.
    void suspendResidentDriver();

    // Waits 750 ms, then lets the window of the last lookup take the device back (no new
    // lookup; nothing is sent when the last lookup found nothing).
    void resumeResidentDriver();

    // The same message without the wait, for a port whose settings failed.
    void resumeResidentDriverImmediately();

    ResidentDriverKind kind() const;

    // Forgets the last lookup and sets the kind back to DriverServer (tests only).
    void reset();

private:
    struct Window {
        std::string handle;  // empty: the last lookup found nothing
        std::uint32_t message = 0;
        ResidentDriverKind kind = ResidentDriverKind::DriverServer;
    };

    ResidentDriver() = default;

    // The lookup of findResidentDriver on `bus` (null: no bus). Remembers what it found and
    // returns the window when the lookup succeeded.
    std::optional<Window> lookUp(WindowMessageBus* bus);
    Window lastWindow() const;
    // The COM port the driver reports in use (0: none, or no answer).
    static std::int64_t queryPortInUse(WindowMessageBus& bus, const Window& window);
    static void sendRelease(WindowMessageBus& bus, const Window& window);
    static void sendTakeBack(WindowMessageBus& bus, const Window& window);

    mutable std::mutex mutex_;
    Window window_;
};

}  // namespace ZoDor
