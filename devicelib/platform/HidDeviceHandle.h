#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ZoDor {

class HidStopEvent;

// The report lengths of a HID device, each counting the report id byte (byte 0), as the
// largest input and output report of its report descriptor give them.
struct HidCapabilities {
    std::uint16_t inputReportLength = 0;   // I
    std::uint16_t outputReportLength = 0;  // O

    friend bool operator==(const HidCapabilities&, const HidCapabilities&) = default;
};

enum class HidIoStatus {
    Done,      // `bytes` were transferred
    TimedOut,  // nothing happened within the time-out
    Stopped,   // the stop event was set first
    Failed,    // the device refused or is gone; `error` holds errno (0 for an end of stream)
};

struct HidIoResult {
    HidIoStatus status = HidIoStatus::Failed;
    std::size_t bytes = 0;
    int error = 0;
    bool pending = false;  // it had to wait for the device before it ended
};

// An open HID device of one backend. Destruction closes it.
//
// Threads: one thread may read while another writes, sets or flushes (the HID port's reader
// thread and its caller). The stop event passed in ends the wait of a read or write at once.
class HidDeviceHandle {
public:
    // A read with this time-out waits until a report arrives or the stop event is set.
    static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

    virtual ~HidDeviceHandle() = default;

    // Report lengths from the report descriptor; nothing when it cannot be read or parsed.
    virtual std::optional<HidCapabilities> capabilities() = 0;

    // One input report, report id at [0], into `buffer` (a longer report is cut to
    // `capacity`). Timed waits run on the process clock.
    virtual HidIoResult readInputReport(std::uint8_t* buffer, std::size_t capacity,
                                        std::uint32_t ms, const HidStopEvent& stop) = 0;

    // One output report of the byte stream (report 0x02), waiting up to `ms` for the device to
    // take it.
    virtual HidIoResult writeOutputReport(const std::uint8_t* data, std::size_t length,
                                          std::uint32_t ms, const HidStopEvent& stop) = 0;

    // One output report that sets the device up (a serial bridge's initialisation and baud
    // rate), in the place of the platform's "set output report" request; true when the whole
    // report went out. How a backend carries it is the backend's: hidraw has no request that
    // puts an output report on the control pipe and sends it as it sends every output report
    // (HidrawHandle.h); a virtual device gets it as one packet like any report.
    virtual bool setOutputReport(const std::uint8_t* data, std::size_t length) = 0;

    // Discards the input reports queued for this handle.
    virtual void flushInput() = 0;
};

}  // namespace ZoDor
