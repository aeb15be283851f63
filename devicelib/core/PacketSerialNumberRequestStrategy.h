#pragma once

#include <cstdint>
#include <span>

#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

// The serial-number exchange of the models that speak extended packets (Qdx and DiRevAz):
// command 0x41 reads the number, command 0x40 writes it with a checksum. The subclasses
// differ in their names and in the serial number a device leaves the factory with.
//
// An answer that is missing, has a wrong header, a length byte outside 1 to 40, fewer bytes
// than it announced or a last byte that is not the end byte 0x16 leaves the number empty. A
// port failure during the read empties the number and is passed on. The number keeps the
// bytes as the device sent them, control characters included.
//
// Services: 12 (read) and 13 (write the serial number).
class PacketSerialNumberRequestStrategy : public SerialNumberRequestStrategy {
public:
    static constexpr std::size_t kMaxSerialChars = 40;

    std::wstring getSerialNumber() const override;
    // Sends at most the first 40 characters (the low byte of each) and keeps them once the
    // device acknowledged; otherwise ErrorOnSettingSerialNumber and the kept number stays.
    void setSerialNumber(SerialPort& port, std::wstring_view serialNumber) override;
    bool hasValidSerialNumber() const override;
    bool hasDefaultSerialNumber() const override;
    int getDeliveryYear() const override;
    bool isServiceSupported(int code) const override;

    // Asks the device for its serial number and keeps it.
    virtual void requestFromDevice(SerialPort& port);

    std::uint8_t getDeviceType() const { return deviceType_; }

    // The byte that makes the bytes of `serial` and itself sum to 0 modulo 256.
    static std::uint8_t checksum(std::span<const std::uint8_t> serial);

protected:
    explicit PacketSerialNumberRequestStrategy(std::uint8_t deviceType) : deviceType_(deviceType) {}

    // The class name that begins the messages of this strategy.
    virtual std::wstring_view className() const = 0;
    // The eight characters from the fifth on of a factory serial number; empty when the model
    // has none.
    virtual std::wstring_view defaultSerialNumber() const = 0;

private:
    std::wstring prefix(std::wstring_view operation) const;

    BoundedWString<kMaxSerialChars> serialNumber_;
    std::uint8_t deviceType_;
};

}  // namespace ZoDor
