#pragma once

#include "devicelib/core/MonitorModeStrategy.h"

namespace ZoDor {

// For devices without monitor mode: startMonitorMode, stopMonitorMode, startRDX and stopRDX
// throw WrongProtocolVersionException (stopRDX with the historical prefix
// "NoMonitorodeStrategy::stopRDX -- "); abortMonitorMode does nothing; never active; no
// service is supported. Stateless.
class NoMonitorModeStrategy final : public MonitorModeStrategy {
public:
    void startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                          KestrixDevice& device) override;
    void stopMonitorMode() override;
    void abortMonitorMode() override;
    bool isMonitorModeActive() const override;
    void startRDX(SerialPort& port) override;
    void stopRDX(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<MonitorModeStrategy> clone() const override;
};

}  // namespace ZoDor
