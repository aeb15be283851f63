#pragma once

#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

// Reads the serial number of the older models through their INFO mode (single bytes, no
// extended packets). The number cannot be written. A failed read leaves it empty; the read
// never throws.
//
// Services: 12 (read the serial number).
class InfoModeSerialNumberRequestStrategy final : public SerialNumberRequestStrategy {
public:
    static constexpr std::size_t kMaxSerialChars = 12;

    InfoModeSerialNumberRequestStrategy() = default;

    std::wstring getSerialNumber() const override;
    void setSerialNumber(SerialPort& port, std::wstring_view serialNumber) override;
    bool hasValidSerialNumber() const override;
    bool hasDefaultSerialNumber() const override;
    int getDeliveryYear() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<SerialNumberRequestStrategy> clone() const override;

    // Asks the device for its serial number and keeps it (empty when it did not answer).
    virtual void requestFromDevice(SerialPort& port);

private:
    BoundedWString<kMaxSerialChars> serialNumber_;
};

}  // namespace ZoDor
