#pragma once

#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

// Reads the 8-character serial number of the Vellix model. The number cannot be written and
// carries no delivery year. A failed read leaves it empty; the read never throws, and
// getSerialNumber returns the text even when it is empty.
//
// Services: 12 (read the serial number).
class VellixSerialNumberRequestStrategy final : public SerialNumberRequestStrategy {
public:
    static constexpr std::size_t kSerialChars = 8;
    static constexpr int kAttempts = 5;

    VellixSerialNumberRequestStrategy() = default;

    std::wstring getSerialNumber() const override;
    void setSerialNumber(SerialPort& port, std::wstring_view serialNumber) override;
    bool hasValidSerialNumber() const override;
    bool hasDefaultSerialNumber() const override;
    int getDeliveryYear() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<SerialNumberRequestStrategy> clone() const override;

    // Asks the device for its serial number, up to kAttempts times, and keeps the first
    // complete answer (empty when none came).
    virtual void requestFromDevice(SerialPort& port);

private:
    BoundedWString<kSerialChars> serialNumber_;
};

}  // namespace ZoDor
