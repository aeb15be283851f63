#pragma once

#include "devicelib/core/PacketSerialNumberRequestStrategy.h"

namespace ZoDor {

// The serial number of the Qdx and Planova models (see PacketSerialNumberRequestStrategy).
class QdxSerialNumberRequestStrategy final : public PacketSerialNumberRequestStrategy {
public:
    explicit QdxSerialNumberRequestStrategy(std::uint8_t deviceType)
        : PacketSerialNumberRequestStrategy(deviceType) {}

    std::unique_ptr<SerialNumberRequestStrategy> clone() const override;

protected:
    std::wstring_view className() const override;
    std::wstring_view defaultSerialNumber() const override;
};

}  // namespace ZoDor
