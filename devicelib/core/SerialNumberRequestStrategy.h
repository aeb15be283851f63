#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {

class SerialPort;

// Reads and writes a display's serial number. Implementations that talk to the device read
// the number once, when they are created, and keep it; the getters only return what was kept.
//
// Owned by its KestrixDevice; never owns or keeps a port (the port is passed to each call).
// Used by the device's transaction thread only.
class SerialNumberRequestStrategy {
public:
    // The kept serial number; throws WrongProtocolVersionException when there is none.
    virtual std::wstring getSerialNumber() const = 0;
    // Writes `serialNumber` to the device and keeps it.
    virtual void setSerialNumber(SerialPort& port, std::wstring_view serialNumber) = 0;
    virtual bool hasValidSerialNumber() const = 0;
    virtual bool hasDefaultSerialNumber() const = 0;
    // The two-digit year after the first "-" of the serial number (0 to 99).
    virtual int getDeliveryYear() const = 0;

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<SerialNumberRequestStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~SerialNumberRequestStrategy() = default;

protected:
    SerialNumberRequestStrategy() = default;
    SerialNumberRequestStrategy(const SerialNumberRequestStrategy&) = default;
    SerialNumberRequestStrategy& operator=(const SerialNumberRequestStrategy&) = default;
};

}  // namespace ZoDor
