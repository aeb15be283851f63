#pragma once

#include "devicelib/core/IsBluetoothVersionRequestStrategy.h"

namespace ZoDor {

// For models without a Bluetooth variant: isBluetoothVersion throws
// WrongProtocolVersionException; no service is supported. Stateless.
class NoIsBluetoothVersionRequestStrategy final : public IsBluetoothVersionRequestStrategy {
public:
    bool isBluetoothVersion() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<IsBluetoothVersionRequestStrategy> clone() const override;
};

}  // namespace ZoDor
