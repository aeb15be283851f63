#pragma once

#include <string>
#include <vector>

#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/HidDeviceHandle.h"

namespace ZoDor {

// The host's end of a connection to a virtual HID device (see VirtualHidPath.h). It holds the
// device's exclusive lock until destroyed. Output reports and set reports travel alike, as one
// packet each.
class VirtualHidHandle final : public HidDeviceHandle {
public:
    // `socketPath` names the device in diagnostic lines.
    VirtualHidHandle(FileDescriptor lock, FileDescriptor socket,
                     std::vector<std::uint8_t> reportDescriptor, std::string socketPath);
    ~VirtualHidHandle() override;

    std::optional<HidCapabilities> capabilities() override;
    HidIoResult readInputReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t ms,
                                const HidStopEvent& stop) override;
    HidIoResult writeOutputReport(const std::uint8_t* data, std::size_t length, std::uint32_t ms,
                                  const HidStopEvent& stop) override;
    bool setOutputReport(const std::uint8_t* data, std::size_t length) override;
    void flushInput() override;

private:
    HidIoResult send(const std::uint8_t* data, std::size_t length, std::uint32_t ms,
                     const HidStopEvent* stop);

    FileDescriptor lock_;
    FileDescriptor socket_;
    std::vector<std::uint8_t> reportDescriptor_;
    std::string socketPath_;
};

}  // namespace ZoDor
