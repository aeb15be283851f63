#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/monitor/MonitorModeControl.h"

namespace ZoDor {

// The monitor mode of the DiRevAz family, in extended packets of the device's type code:
//
//   request 0x07 (no data), then switch 0x0B 0x01, each answered by the acknowledgement
//   (5 bytes read and checked: 0x79, code, -, 0x07, 0x7E); then display messages 0x1B
//   (position, 6 bytes, cell count n, n cells) and events 0x55 (one value) until stopped;
//   then switch 0x0B 0x00 with its acknowledgement.
//
// The facade's stop request (KestrixDevice::isMonitorStopRequested) leaves out the switch
// messages. A failed handshake ends the start at once, without the closing switch. Messages
// that do not fit (wrong header, more than 251 data bytes, short reads, a cell count beyond
// the data) are skipped; a pass that fails is followed by clearBuffers. Nothing leaves
// startMonitorMode but a second start that found the first still running after 20 s
// (MethodCollisionException). The listener gets the n cells of each display message, its
// position (0 for none) and whether any cell differs from the last content.
//
// startRDX and stopRDX switch the reading-position events: 0x79, 0x54 (a fixed address, not
// the type code), 0x02, 0x50, 0x01 or 0x00, 0x16; up to 80 answer bytes are read and ignored.
// Services 1 and 35. A clone is a new, idle strategy.
class DiRevAzMonitorModeStrategy : public MonitorModeStrategy {
public:
    static constexpr std::size_t kCellArraySize = 512;
    static constexpr std::size_t kMaxMessageData = 251;

    DiRevAzMonitorModeStrategy() = default;
    ~DiRevAzMonitorModeStrategy() override;

    void startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                          KestrixDevice& device) override;
    void stopMonitorMode() override;
    void abortMonitorMode() override;
    bool isMonitorModeActive() const override;
    void startRDX(SerialPort& port) override;
    void stopRDX(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<MonitorModeStrategy> clone() const override;

private:
    using Cells = std::array<std::uint8_t, kCellArraySize>;

    void receive(SerialPort& port, MonitorModeListener* listener, KestrixDevice& device,
                 std::uint8_t code);
    void receiveOne(SerialPort& port, MonitorModeListener* listener, KestrixDevice& device,
                    std::uint8_t code, Cells& cells);
    void close(SerialPort& port, const KestrixDevice& device, std::uint8_t code);
    void switchRdx(SerialPort& port, bool on);

    MonitorModeControl control_;
};

}  // namespace ZoDor
