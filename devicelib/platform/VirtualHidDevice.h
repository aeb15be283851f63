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
// setting virtual_hid_dir; the folder is created when missing); the socket's file name
// carries the ids, so that enumeration needs no conversation with the device, and a file
// beside it the report descriptor (see VirtualHidPath.h). Each packet is one report, report
// id byte at [0]. Construction throws std::invalid_argument without a folder,
// std::length_error when the socket path does not fit, std::system_error on socket errors.
//
// Thread-safe; one host connection at a time (hosts hold the device exclusively; one that
// connects anyway while another is connected is refused). Reports a host sent before it
// closed are still delivered, before those of the next host. The device has no thread of its
// own: connections are taken up whenever it is used.
class VirtualHidDevice {
public:
    explicit VirtualHidDevice(const VirtualHidDescription& d, std::string directory = {});
    ~VirtualHidDevice();  // unplugs
    VirtualHidDevice(const VirtualHidDevice&) = delete;
    VirtualHidDevice& operator=(const VirtualHidDevice&) = delete;

    std::wstring path() const;  // the path the library lists and opens

    // Next report the host sent (output reports, report id byte at [0]); waits up to ms on
    // the clock seam; false on time-out or when no host is connected (a host that connects
    // and sends within the time counts).
    bool receiveReport(std::vector<std::uint8_t>& report, std::uint32_t ms);

    // One input report (report id at [0]) to the connected host; false if none connected.
    // Waits up to 1000 ms on the clock seam for a host that does not read; false after that.
    bool sendReport(const std::uint8_t* data, std::size_t length);

    bool hostConnected() const;

    void unplug();  // drops off: host connections closed, no longer enumerated
    void plugIn();  // comes back, under a NEW path (models re-enumeration after a restart)

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ZoDor
