#pragma once

#include <cstdint>

#include "devicelib/core/IsBluetoothVersionRequestStrategy.h"

namespace ZoDor {

class SerialPort;

// Whether a Planova display is the Bluetooth variant (extended packet command 0xC1, a
// 16-byte answer whose byte 11 carries the variant bits). Until the device has answered,
// isBluetoothVersion reports the service as not supported. A port failure during the query
// is passed on.
//
// Services: 37 (Bluetooth variant).
class DiRevAzIsBluetoothVersionRequestStrategy final : public IsBluetoothVersionRequestStrategy {
public:
    static constexpr std::size_t kAnswerSize = 16;

    explicit DiRevAzIsBluetoothVersionRequestStrategy(std::uint8_t deviceType)
        : deviceType_(deviceType) {}

    bool isBluetoothVersion() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<IsBluetoothVersionRequestStrategy> clone() const override;

    // Asks the device for its variant and keeps the answer.
    virtual void requestFromDevice(SerialPort& port);

private:
    bool isBluetooth_ = false;
    std::uint8_t deviceType_;
    bool answered_ = false;
};

}  // namespace ZoDor
