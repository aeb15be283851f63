/*
 * Decides which factory opens ports: the installed override if there is one, otherwise a system
 * factory created on first use. The override is a single process-wide atomic pointer, so threads
 * can look it up without a lock.
 */
#include "devicelib/core/PortFactory.h"

#include <atomic>

#include "devicelib/port/HidPort.h"
#include "devicelib/port/WinSerialPort.h"

namespace ZoDor {

namespace {

class SystemPortFactory final : public PortFactory {
public:
    std::unique_ptr<SerialPort> openComPort(int comNumber) override {
        return std::make_unique<WinSerialPort>(comNumber);
    }
    std::unique_ptr<SerialPort> openHidPort(std::wstring_view path) override {
        return std::make_unique<HidPort>(path);
    }
};

SystemPortFactory& systemPortFactory() {
    static SystemPortFactory factory;
    return factory;
}

std::atomic<PortFactory*> installedFactory{nullptr};

}  // namespace

PortFactory& currentPortFactory() {
    PortFactory* factory = installedFactory.load(std::memory_order_acquire);
    return factory != nullptr ? *factory : systemPortFactory();
}

// Overrides must end in reverse order: if the outer one ended first, the inner one would later
// reinstall the outer factory. The factory is not owned and must outlive this object.
ScopedPortFactoryOverride::ScopedPortFactoryOverride(PortFactory& factory)
    : previous_(installedFactory.exchange(&factory, std::memory_order_acq_rel)) {}

ScopedPortFactoryOverride::~ScopedPortFactoryOverride() {
    installedFactory.store(previous_, std::memory_order_release);
}

}  // namespace ZoDor
