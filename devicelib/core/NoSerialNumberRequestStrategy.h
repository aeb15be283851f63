#pragma once

#include "devicelib/core/SerialNumberRequestStrategy.h"

namespace ZoDor {

// For devices that cannot report a serial number: every operation but clone throws
// WrongProtocolVersionException; no service is supported. Stateless.
class NoSerialNumberRequestStrategy final : public SerialNumberRequestStrategy {
public:
    std::wstring getSerialNumber() const override;
    void setSerialNumber(SerialPort& port, std::wstring_view serialNumber) override;
    bool hasValidSerialNumber() const override;
    bool hasDefaultSerialNumber() const override;
    int getDeliveryYear() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<SerialNumberRequestStrategy> clone() const override;
};

}  // namespace ZoDor
