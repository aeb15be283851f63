#pragma once

#include <cstdint>
#include <memory>

#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/monitor/MonitorModeControl.h"
#include "devicelib/monitor/MonitorTextLine.h"

namespace ZoDor {

// The monitor mode of the BrailleSystem displays. The PC switches the monitor on
// (setMonitorSwitch, then setMonitorOutput with the device's type code) and follows a byte
// stream in one of two protocols, told apart by the first synchronisation:
//
//   new: the display polls with 0xFE "7", the PC answers "4"; a line is its text followed by
//        0xFE "G" cursor x (and one more byte) or 0xFE "K" (no cursor);
//   old: a line is its text, 0x02 with the cursor + 0x28, then 0x0D; the PC synchronises on
//        0x02, a byte and 0x0D or 0x0A.
//
// Text bytes are those from 0x20 on and 0x0A; others are skipped. A line goes to the
// listener as changed when it differs from the previous one, as unchanged when only the
// cursor moved. Lines keep their first 511 bytes. A read time-out waits 200 ms while
// running; another port failure ends the monitor mode, and at its end the monitor switch goes
// off again. A second start waits for the first to end (MethodCollisionException after 20 s).
// startRDX and stopRDX are not supported. Service 1. A clone is a new, idle strategy.
class PlakonMonitorModeStrategy : public MonitorModeStrategy {
public:
    static constexpr std::uint32_t kReadPauseMs = 200;

    PlakonMonitorModeStrategy() = default;
    ~PlakonMonitorModeStrategy() override;

    void startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                          KestrixDevice& device) override;
    void stopMonitorMode() override;
    void abortMonitorMode() override;
    bool isMonitorModeActive() const override;
    void startRDX(SerialPort& port) override;
    void stopRDX(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<MonitorModeStrategy> clone() const override;

    // Sends 0x79, code, 0x01, 0x07 (on) or 0x0A (off), 0x16, then clears the buffers.
    virtual void setMonitorOutput(SerialPort& port, bool on, std::uint8_t typeCode);
    // Sends the byte 0x0B, then 0x01 (on) or 0x00 (off), then clears the buffers.
    virtual void setMonitorSwitch(SerialPort& port, bool on);

private:
    // What one run of the receive loop knows.
    struct Stream {
        MonitorTextLine line;
        MonitorTextLine previous;
        bool synchronised = false;
        bool newProtocol = false;
        int cursor = 0;
        int previousCursor = 0;  // old protocol: the cursor before the last cursor message
    };

    void receive(SerialPort& port, MonitorModeListener* listener, KestrixDevice& device);
    void take(std::uint8_t byte, SerialPort& port, Stream& stream, MonitorModeListener* listener,
              KestrixDevice& device);
    void synchronise(std::uint8_t byte, SerialPort& port, Stream& stream);
    void takeOld(std::uint8_t byte, SerialPort& port, Stream& stream, MonitorModeListener* listener,
                 KestrixDevice& device);
    void takeNew(std::uint8_t byte, SerialPort& port, Stream& stream, MonitorModeListener* listener,
                 KestrixDevice& device);

    MonitorModeControl control_;
};

}  // namespace ZoDor
