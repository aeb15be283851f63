/*
 * Queries a display for its firmware version and keeps the result as text, which
 * getFirmwareVersion later returns without any traffic. requestFromDevice has to run first: it
 * empties the text, and only an answer that passes every check fills it again. Empty text
 * therefore means that no version is known, and the getter turns that state into the not-supported
 * error.
 */
#include "devicelib/core/DiRevAzFirmwareVersionRequestStrategy.h"

#include <string>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kReadFirmwareVersion = 0xC2;

// Major, minor, mode; the end byte may follow, and when it does it must be 0x16.
constexpr std::uint8_t kMinAnswerLength = 3;
constexpr std::uint8_t kMaxAnswerLength = 4;

struct ModeName {
    std::uint8_t mode;
    std::wstring_view suffix;
};
constexpr ModeName kModeNames[] = {
    {0, L"_IAP_mode"},
    {1, L"_normal_mode"},
};

std::wstring_view modeSuffix(std::uint8_t mode) {
    for (const ModeName& entry : kModeNames) {
        if (entry.mode == mode) {
            return entry.suffix;
        }
    }
    // An unlisted mode adds nothing, so the text is then just major and minor, such as "2.5".
    return {};
}

}  // namespace

void DiRevAzFirmwareVersionRequestStrategy::requestFromDevice(SerialPort& port) {
    version_ = std::wstring_view{};
    try {
        port.clearBuffers();
        ExtendedPacket::send(port, deviceType_, kReadFirmwareVersion);
        const std::optional<std::uint8_t> length =
            ExtendedPacket::readHeader(port, deviceType_, kReadFirmwareVersion);
        // The length byte announces how much follows the header: 3 for an answer that stops at the
        // mode, 4 when the end byte is counted too.
        if (!length || *length < kMinAnswerLength || *length > kMaxAnswerLength) {
            return;
        }
        const ExtendedPacket::Answer body = ExtendedPacket::read(port, *length);
        if (!body.complete()) {
            return;
        }
        if (body.bytes.size() == kMaxAnswerLength && body.bytes.back() != ExtendedPacket::kEnd) {
            return;
        }
        // Bytes 2, 5, 1 become "2.5_normal_mode". The longest text, "255.255_normal_mode", has 7 +
        // 12 = 19 characters and just fits kMaxVersionChars.
        version_ = composeMessage({std::to_wstring(body.bytes[0]), L".",
                                   std::to_wstring(body.bytes[1]), modeSuffix(body.bytes[2])});
    } catch (const KxException&) {
        version_ = std::wstring_view{};
        throw;
    }
}

std::wstring DiRevAzFirmwareVersionRequestStrategy::getFirmwareVersion() const {
    if (version_.empty()) {
        serviceNotSupported(L"DiRevAzFirmwareVersionRequestStrategy::getFirmwareVersion -- ");
    }
    return version_.str();
}

bool DiRevAzFirmwareVersionRequestStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kFirmwareVersion;
}

std::unique_ptr<FirmwareVersionRequestStrategy> DiRevAzFirmwareVersionRequestStrategy::clone()
    const {
    return std::make_unique<DiRevAzFirmwareVersionRequestStrategy>(*this);
}

}  // namespace ZoDor
