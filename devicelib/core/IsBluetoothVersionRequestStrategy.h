#pragma once

#include <memory>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {

// Reports whether the display is the Bluetooth variant of its model, as answered by the
// device when the strategy was created.
//
// Owned by its KestrixDevice; never owns or keeps a port. Used by the device's transaction
// thread only.
class IsBluetoothVersionRequestStrategy {
public:
    // Throws WrongProtocolVersionException when the device never answered.
    virtual bool isBluetoothVersion() const = 0;

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<IsBluetoothVersionRequestStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~IsBluetoothVersionRequestStrategy() = default;

protected:
    IsBluetoothVersionRequestStrategy() = default;
    IsBluetoothVersionRequestStrategy(const IsBluetoothVersionRequestStrategy&) = default;
    IsBluetoothVersionRequestStrategy& operator=(const IsBluetoothVersionRequestStrategy&) =
        default;
};

}  // namespace ZoDor
