/*
 * Refuses monitor mode and RDX for devices that have neither. Starting and stopping both throw,
 * even though nothing can have been started, whereas abortMonitorMode and isMonitorModeActive
 * return normally.
 */
#include "devicelib/core/NoMonitorModeStrategy.h"

namespace ZoDor {

void NoMonitorModeStrategy::startMonitorMode(SerialPort&, MonitorModeListener*, KestrixDevice&) {
    serviceNotSupported(L"NoMonitorModeStrategy::startMonitorMode -- ");
}

void NoMonitorModeStrategy::stopMonitorMode() {
    serviceNotSupported(L"NoMonitorModeStrategy::stopMonitorMode -- ");
}

// Unlike stopMonitorMode this must not throw, so cleanup code can call it without checking for
// support.
void NoMonitorModeStrategy::abortMonitorMode() {}

bool NoMonitorModeStrategy::isMonitorModeActive() const { return false; }

void NoMonitorModeStrategy::startRDX(SerialPort&) {
    serviceNotSupported(L"NoMonitorModeStrategy::startRDX -- ");
}

// The misspelt class name is part of the message devices' users have always seen.
void NoMonitorModeStrategy::stopRDX(SerialPort&) {
    serviceNotSupported(L"NoMonitorodeStrategy::stopRDX -- ");
}

bool NoMonitorModeStrategy::isServiceSupported(int) const { return false; }

std::unique_ptr<MonitorModeStrategy> NoMonitorModeStrategy::clone() const {
    return std::make_unique<NoMonitorModeStrategy>();
}

}  // namespace ZoDor
