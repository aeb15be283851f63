#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sd_bus;

namespace ZoDor {

// "Windows" and synchronous "window messages" between processes, carried by the D-Bus
// session bus. This is how the library talks to resident braille drivers.
//
// A window of class C with title T is a bus service:
//   bus name     windowBusName(C) = "org.kestrix.Window." + C, where every character other
//                than an ASCII letter, digit or '_' becomes '_' and a leading digit gets a
//                '_' before it ("Kestrix_Server" -> "org.kestrix.Window.Kestrix_Server")
//   object path  kWindowObjectPath = "/org/kestrix/Window"
//   interface    kWindowInterface = "org.kestrix.Window"
//   property     Title (s), the window title
//   method       SendMessage (u message, t wParam, x lParam) -> (x result)
//
// A window handle is the unique bus name (":1.42") of the process that owned the window's
// name at lookup time, so that later messages go to that same process, as a window handle
// names one window. A message to a handle whose process is gone returns 0, as on a
// destroyed window.
//
// Registered window messages need no bus: registerWindowMessage derives the number from the
// name, so every process gets the same number for the same name.
//
// Every wait for the bus goes through the process clock (currentClock), in rounds of
// kPollStepMs, and gives up after kCallTimeoutMs.
//
// One object is one connection and is used by one thread at a time.
class WindowMessageBus {
public:
    static constexpr std::string_view kWindowBusNamePrefix = "org.kestrix.Window.";
    static constexpr const char* kWindowObjectPath = "/org/kestrix/Window";
    static constexpr const char* kWindowInterface = "org.kestrix.Window";
    static constexpr std::uint32_t kCallTimeoutMs = 5000;
    static constexpr std::uint32_t kPollStepMs = 100;

    // A connection to the session bus (DBUS_SESSION_BUS_ADDRESS, else the user's default
    // bus); nullptr when there is none.
    static std::unique_ptr<WindowMessageBus> connectSession();

    ~WindowMessageBus();
    WindowMessageBus(const WindowMessageBus&) = delete;
    WindowMessageBus& operator=(const WindowMessageBus&) = delete;

    // The handle of the window with exactly this class and title; nullopt when there is none
    // or the bus does not answer.
    std::optional<std::string> findWindow(std::string_view className, std::string_view title);

    // Sends the message and waits for the window's answer; 0 when it cannot be delivered or
    // no answer comes in time.
    std::int64_t sendMessage(const std::string& window, std::uint32_t message, std::uint64_t wParam,
                             std::int64_t lParam);

    static std::string windowBusName(std::string_view className);

    // A number in 0xC000..0xFFFF that depends only on `name`; 0 for an empty name.
    static std::uint32_t registerWindowMessage(std::string_view name);

private:
    explicit WindowMessageBus(sd_bus* bus);

    sd_bus* bus_;
};

}  // namespace ZoDor
