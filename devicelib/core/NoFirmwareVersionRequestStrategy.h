#pragma once

#include "devicelib/core/FirmwareVersionRequestStrategy.h"

namespace ZoDor {

// For devices that cannot report a firmware version: getFirmwareVersion throws
// WrongProtocolVersionException; no service is supported. Stateless.
class NoFirmwareVersionRequestStrategy final : public FirmwareVersionRequestStrategy {
public:
    std::wstring getFirmwareVersion() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FirmwareVersionRequestStrategy> clone() const override;
};

}  // namespace ZoDor
