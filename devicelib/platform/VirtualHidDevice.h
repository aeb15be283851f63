#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZoDor {

struct VirtualHidDescription {
    std::uint16_t vendorId = 0;  // 0 = the configured vendor id (setting vendor_id)
    std::uint16_t productId = 0;
    int interfaceNumber = -1;               // -1: not a composite device (no "&mi_" in the path)
    std::uint16_t inputReportLength = 65;   // I, counting the report id byte
    std::uint16_t outputReportLength = 65;  // O, counting the report id byte
    std::string name;                       // makes the path unique, e.g. "sim1"
};

// One simulated HID device, seen by the library's enumeration and HidPort like a real one.
//
// The device listens on a Unix-domain SOCK_SEQPACKET socket in `directory` (empty: the
// setting virtual_hid_dir); the socket's file name carries the ids, so that enumeration needs
// no conversation with the device. Each packet is one report, report id byte at [0].
//
// Thread-safe; one host connection at a time (a second host is refused while one is
// connected). An accept thread serves the socket while the device is plugged in.
class VirtualHidDevice {
public:
    explicit VirtualHidDevice(const VirtualHidDescription& d, std::string directory = {});
    ~VirtualHidDevice();  // unplugs
    VirtualHidDevice(const VirtualHidDevice&) = delete;
    VirtualHidDevice& operator=(const VirtualHidDevice&) = delete;

    std::wstring path() const;  // the path the library lists and opens

    // Next report the host sent (output reports, report id byte at [0]); waits up to ms on
    // the clock seam; false on time-out or when no host is connected.
    bool receiveReport(std::vector<std::uint8_t>& report, std::uint32_t ms);

    // One input report (report id at [0]) to the connected host; false if none connected.
    bool sendReport(const std::uint8_t* data, std::size_t length);

    bool hostConnected() const;

    void unplug();  // drops off: host connections closed, no longer enumerated
    void plugIn();  // comes back, under a NEW path (models re-enumeration after a restart)

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ZoDor
