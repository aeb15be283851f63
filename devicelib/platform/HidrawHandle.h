#pragma once

#include <string>

#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/HidDeviceHandle.h"

namespace ZoDor {

// An open kernel hidraw device node, held under an exclusive flock so that a second opener
// (another instance, a resident driver that plays by the same rule) sees it as in use.
//
// Writes go straight to the kernel, which sends them within its own USB time-out; they are
// not ended by the stop event.
//
// Output reports and set reports: hidraw has one way to send an output report, and write()
// and the HIDIOCSOUTPUT request (Linux 5.11) both take it, although the kernel's hidraw
// documentation says that HIDIOCSOUTPUT uses the control endpoint. Both hand the report to
// the same kernel routine, which gives it to the interrupt OUT endpoint when the interface
// has one, and sends it as a SET_REPORT request (report type Output) on the control pipe only
// when it has none (or when the device carries the kernel's quirk
// HID_QUIRK_NO_OUTPUT_REPORTS_ON_INTR_EP). No hidraw request puts an output report on the
// control pipe of an interface with an interrupt OUT endpoint: HIDIOCSFEATURE uses the control
// pipe, but for a feature report, which a device tells apart by its report type; usbfs
// refuses class requests to an interface that the kernel's HID driver holds. So
// setOutputReport writes the report like any output report, and a serial bridge with an
// interrupt OUT endpoint receives its initialisation (0xFB 0x01) and baud rate (0xFD, rate)
// there, as whole reports of O bytes that begin with that report id, like its data reports
// (0x02); a bridge without one receives them as SET_REPORT(Output) requests.
class HidrawHandle final : public HidDeviceHandle {
public:
    // `node` is the device node, for the diagnostic lines of failures.
    HidrawHandle(FileDescriptor fd, std::string node);

    std::optional<HidCapabilities> capabilities() override;
    HidIoResult readInputReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t ms,
                                const HidStopEvent& stop) override;
    HidIoResult writeOutputReport(const std::uint8_t* data, std::size_t length, std::uint32_t ms,
                                  const HidStopEvent& stop) override;
    bool setOutputReport(const std::uint8_t* data, std::size_t length) override;
    void flushInput() override;

private:
    FileDescriptor fd_;
    std::string node_;
};

}  // namespace ZoDor
