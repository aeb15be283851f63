#pragma once

#include <memory>
#include <string_view>

namespace ZoDor {

class SerialPort;

// Opens the ports of devices: the one seam through which KestrixDevice (and its
// constructors) create WinSerialPort and HidPort objects, so that tests can hand a device an
// in-process port instead.
//
// Implementations must be callable from several threads at once (the parallel device search
// constructs devices on probe threads).
class PortFactory {
public:
    virtual ~PortFactory() = default;

    // An open, configured port, or the port's exception.
    virtual std::unique_ptr<SerialPort> openComPort(int comNumber) = 0;
    virtual std::unique_ptr<SerialPort> openHidPort(std::wstring_view path) = 0;

protected:
    PortFactory() = default;
    PortFactory(const PortFactory&) = default;
    PortFactory& operator=(const PortFactory&) = default;
};

// The factory in force: WinSerialPort and HidPort unless a test installed another one.
PortFactory& currentPortFactory();

// Installs `factory` for the process while this object lives (tests only). The previous
// factory is restored on destruction. Install and remove it while no device is in use.
class ScopedPortFactoryOverride {
public:
    explicit ScopedPortFactoryOverride(PortFactory& factory);
    ~ScopedPortFactoryOverride();
    ScopedPortFactoryOverride(const ScopedPortFactoryOverride&) = delete;
    ScopedPortFactoryOverride& operator=(const ScopedPortFactoryOverride&) = delete;

private:
    PortFactory* previous_;
};

}  // namespace ZoDor
