#pragma once

#include "devicelib/platform/HidDeviceHandle.h"
#include "devicelib/platform/HidFd.h"

namespace ZoDor {

// An open kernel hidraw device node, held under an exclusive flock so that a second opener
// (another instance, a resident driver that plays by the same rule) sees it as in use.
//
// Writes go straight to the kernel, which sends them within its own USB time-out; they are
// not ended by the stop event.
class HidrawHandle final : public HidDeviceHandle {
public:
    explicit HidrawHandle(HidFd fd);

    std::optional<HidCapabilities> capabilities() override;
    HidIoResult readInputReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t ms,
                                const HidStopEvent& stop) override;
    HidIoResult writeOutputReport(const std::uint8_t* data, std::size_t length, std::uint32_t ms,
                                  const HidStopEvent& stop) override;
    bool setOutputReport(const std::uint8_t* data, std::size_t length) override;
    void flushInput() override;

private:
    HidFd fd_;
};

}  // namespace ZoDor
