#pragma once

#include <memory>

#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/monitor/MonitorModeControl.h"

namespace ZoDor {

// The monitor mode of the Vellix family: after the request 0x05 0x07 the display sends its
// text lines, each ended by 0x0D; every line goes to the listener as changed content with
// position 0. The bytes 0x06 and 0x0A carry no text, nor does 0x00 (what a USB-HID port
// reads when nothing arrived).
//
// A second start while one runs throws MethodCollisionException. A read time-out is part of
// the stream; any other failure ends the monitor mode and leaves startMonitorMode. Stops take
// effect after the current read; abortMonitorMode does nothing for this family. startRDX and
// stopRDX are not supported. Service 1 only. A clone is a new, idle strategy.
class VellixMonitorModeStrategy : public MonitorModeStrategy {
public:
    VellixMonitorModeStrategy() = default;
    ~VellixMonitorModeStrategy() override;

    void startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                          KestrixDevice& device) override;
    void stopMonitorMode() override;
    void abortMonitorMode() override;
    bool isMonitorModeActive() const override;
    void startRDX(SerialPort& port) override;
    void stopRDX(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<MonitorModeStrategy> clone() const override;

private:
    MonitorModeControl control_;
};

}  // namespace ZoDor
