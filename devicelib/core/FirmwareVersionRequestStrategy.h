#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {

// Reports the firmware version text read from the display when the strategy was created.
//
// Owned by its KestrixDevice; never owns or keeps a port. Used by the device's transaction
// thread only.
class FirmwareVersionRequestStrategy {
public:
    // The kept version text; throws WrongProtocolVersionException when there is none.
    virtual std::wstring getFirmwareVersion() const = 0;

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<FirmwareVersionRequestStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~FirmwareVersionRequestStrategy() = default;

protected:
    FirmwareVersionRequestStrategy() = default;
    FirmwareVersionRequestStrategy(const FirmwareVersionRequestStrategy&) = default;
    FirmwareVersionRequestStrategy& operator=(const FirmwareVersionRequestStrategy&) = default;
};

}  // namespace ZoDor
