#pragma once

#include <cstdint>

#include "devicelib/core/FirmwareVersionRequestStrategy.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

class SerialPort;

// The firmware version of the DiRevAz and Planova models (extended packet command 0xC2),
// kept as "major.minor" followed by the mode the firmware runs in: "_IAP_mode" (loader),
// "_normal_mode", or nothing for another mode.
//
// An answer that is missing, has a wrong header, a length byte outside 3 to 4, fewer bytes
// than it announced, or a fourth byte that is not the end byte 0x16 leaves the text empty. A
// port failure empties it and is passed on.
//
// Services: 36 (firmware version).
class DiRevAzFirmwareVersionRequestStrategy final : public FirmwareVersionRequestStrategy {
public:
    static constexpr std::size_t kMaxVersionChars = 19;

    explicit DiRevAzFirmwareVersionRequestStrategy(std::uint8_t deviceType)
        : deviceType_(deviceType) {}

    std::wstring getFirmwareVersion() const override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FirmwareVersionRequestStrategy> clone() const override;

    // Asks the device for its firmware version and keeps the text.
    virtual void requestFromDevice(SerialPort& port);

private:
    BoundedWString<kMaxVersionChars> version_;
    std::uint8_t deviceType_;
};

}  // namespace ZoDor
