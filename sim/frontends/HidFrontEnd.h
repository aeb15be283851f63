#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatedDisplay.h"
#include "sim/frontends/LinePacer.h"

namespace ZoDor {
class VirtualHidDevice;
}

namespace kxsim {

struct HidOptions {
    // 0 = the model's usual id (ModelTable::defaultProductId).
    std::uint16_t productId = 0;
    // 0 = the configured vendor id.
    std::uint16_t vendorId = 0;
    // The USB interface of a composite device; -1 = not composite.
    int interfaceNumber = 0;
    // Report lengths counting the report id byte.
    std::uint16_t inputReportLength = 65;
    std::uint16_t outputReportLength = 65;
    // Folder of the virtual devices; empty = the setting virtual_hid_dir.
    std::string directory;
    // Makes the path unique; empty = "kxsim" and a number.
    std::string name;
    // Default: a serial bridge unless the product id is a native one.
    std::optional<bool> serialBridge;
    // Called on the front end's thread each time the device appears under a path (at start
    // and after coming back).
    std::function<void(const std::wstring& path)> onPlugIn;
};

// A display as a virtual USB-HID device. A thread takes the PC's output reports (0x02,
// count, bytes) and answers in input reports (0x01, count, bytes, zero padding to the input
// report length). A serial bridge also takes the bridge initialisation (0xFB 0x01) and the
// baud-rate report (0xFD and the rate, most significant byte first) and paces at that rate;
// bytes get through the bridge only while that rate and the display's line rate agree.
// Other reports are ignored. What the display sends on its own (a monitor stream) goes out
// within one 100 ms receive round.
//
// The device follows its display: when the display drops off it is unplugged, when the
// display comes back it is plugged in again under a new path. The "busy port" misbehaviour
// holds the device's lock as another open handle would.
//
// Construction throws what VirtualHidDevice throws (no folder, socket errors). The display
// must outlive this object. Thread-safe.
class HidFrontEnd {
public:
    HidFrontEnd(SimulatedDisplay& display, HidOptions options = {});
    ~HidFrontEnd();
    HidFrontEnd(const HidFrontEnd&) = delete;
    HidFrontEnd& operator=(const HidFrontEnd&) = delete;

    // The path the library lists and opens; empty while unplugged.
    std::wstring path() const;
    // Waits (on the process clock, at most `ms`) until the device is plugged in under a path
    // other than `old`; returns the path, or empty.
    std::wstring waitForNewPath(const std::wstring& old, std::uint32_t ms);

    std::uint16_t productId() const { return productId_; }
    bool serialBridge() const { return serialBridge_; }
    // What the PC set up on a serial bridge.
    bool bridgeInitialised() const { return bridgeInitialised_; }
    std::uint32_t bridgeBaudRate() const { return bridgeBaud_; }

    // Holds the device exclusively (true) or lets it go.
    void setBusy(bool busy);

    // The time the reports took by the pacing, both ways, since construction (0 when the
    // display does not pace): what a benchmark compares its measured time with.
    std::uint64_t lineTimeMicros() const { return lineMicros_.load(); }

private:
    void serve();
    void followDisplay();
    void handleReport(const std::vector<std::uint8_t>& report);
    // Sends what the display answered, paced against the exchange's start.
    void sendAnswers();
    bool pause(std::uint32_t ms);
    void applyBusyLocked();

    SimulatedDisplay& display_;
    const HidOptions options_;
    const std::uint16_t productId_;
    const bool serialBridge_;
    std::unique_ptr<ZoDor::VirtualHidDevice> device_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool plugged_ = true;
    unsigned seenReconnections_ = 0;
    std::wstring path_;
    bool busy_ = false;
    int busyLock_ = -1;
    std::atomic<bool> bridgeInitialised_{false};
    std::atomic<std::uint32_t> bridgeBaud_{19200};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> lineMicros_{0};
    LinePacer pacer_{[this](std::uint32_t ms) { return pause(ms); }};
    std::thread thread_;
};

}  // namespace kxsim
