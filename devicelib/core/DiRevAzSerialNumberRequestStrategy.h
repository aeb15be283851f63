#pragma once

#include "devicelib/core/PacketSerialNumberRequestStrategy.h"

namespace ZoDor {

// The serial number of the DiRevAz models (see PacketSerialNumberRequestStrategy); the
// factory serial number differs by model.
class DiRevAzSerialNumberRequestStrategy final : public PacketSerialNumberRequestStrategy {
public:
    explicit DiRevAzSerialNumberRequestStrategy(std::uint8_t deviceType)
        : PacketSerialNumberRequestStrategy(deviceType) {}

    std::unique_ptr<SerialNumberRequestStrategy> clone() const override;

protected:
    std::wstring_view className() const override;
    std::wstring_view defaultSerialNumber() const override;
};

}  // namespace ZoDor
