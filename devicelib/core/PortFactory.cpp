#include "devicelib/core/PortFactory.h"

#include <atomic>

// Switched on once WinSerialPort and HidPort are both part of the build.
#ifdef KX_HAVE_SYSTEM_PORTS
#include "devicelib/port/HidPort.h"
#include "devicelib/port/WinSerialPort.h"
#else
#include "devicelib/core/error/PortException.h"
#endif

namespace ZoDor {

namespace {

class SystemPortFactory final : public PortFactory {
public:
#ifdef KX_HAVE_SYSTEM_PORTS
    std::unique_ptr<SerialPort> openComPort(int comNumber) override {
        return std::make_unique<WinSerialPort>(comNumber);
    }
    std::unique_ptr<SerialPort> openHidPort(std::wstring_view path) override {
        return std::make_unique<HidPort>(path);
    }
#else
    // Until the port classes are part of the build.
    std::unique_ptr<SerialPort> openComPort(int) override {
        raise<UnableToOpenPortException>({L"PortFactory::openComPort -- ", L"No port support."});
    }
    std::unique_ptr<SerialPort> openHidPort(std::wstring_view) override {
        raise<UnableToOpenPortException>({L"PortFactory::openHidPort -- ", L"No port support."});
    }
#endif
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

ScopedPortFactoryOverride::ScopedPortFactoryOverride(PortFactory& factory)
    : previous_(installedFactory.exchange(&factory, std::memory_order_acq_rel)) {}

ScopedPortFactoryOverride::~ScopedPortFactoryOverride() {
    installedFactory.store(previous_, std::memory_order_release);
}

}  // namespace ZoDor
