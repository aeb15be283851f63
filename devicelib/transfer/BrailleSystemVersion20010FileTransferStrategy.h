#pragma once

#include <cstdint>

#include "devicelib/transfer/BrailleSystemVersion2005FileTransferStrategy.h"

namespace ZoDor {

// The 20010 generation of the BrailleSystem file protocol: the 2005 protocol, with uploads and
// downloads at 115200 baud over a port that can switch its speed (a USB-HID serial bridge).
// The port is back at 19200 after every transfer, also after a failed one.
//
// Services: those of the 2005 generation and 18, 20.
class BrailleSystemVersion20010FileTransferStrategy
    : public BrailleSystemVersion2005FileTransferStrategy {
public:
    static constexpr std::uint32_t kNormalRate = 19200;
    static constexpr std::uint32_t kTransferRate = 115200;
    static constexpr std::uint8_t kSetSpeedCommand = 0x0D;
    // After switching, the device needs this long before it listens at the new speed.
    static constexpr std::uint32_t kSwitchSettleMs = 100;
    // A device that switched but does not answer at the new speed falls back by itself
    // within this time.
    static constexpr std::uint32_t kFallBackMs = 2000;

    void receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                     std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                     FileTransferSink* sink) override;
    void sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                  std::wstring_view localPath, std::uint64_t expectedSize,
                  FileTransferSink* sink) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FileTransferStrategy> clone() const override;

    // Moves the device of `deviceType` and the port to `rate` (19200, 57600 or 115200; any
    // other rate, or a port that cannot switch, does nothing). The device confirms the speed
    // request; then the port follows and probes the device at the new speed. A device that
    // did not confirm leaves everything as it was; one that confirmed but does not answer the
    // probe (or a failure after it confirmed) puts the port back to 19200 and gives the device
    // 2000 ms to fall back. Never throws a KxException: a transfer goes on at whatever speed
    // both sides ended with.
    virtual void switchBaudRate(SerialPort& port, int rate, std::uint8_t deviceType);

    // The speed code of the request for `rate`; 0 for a rate the devices do not know.
    static std::uint8_t speedCode(int rate);
};

}  // namespace ZoDor
