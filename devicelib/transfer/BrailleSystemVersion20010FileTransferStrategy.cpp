/*
 * Wraps the file transfers of the generation before it in a change of line speed. Each transfer
 * asks the device for the faster rate, runs the inherited code, and asks for the normal rate again
 * whether that code returned or threw. The switch is a best effort: if the device does not agree,
 * the transfer runs at the rate already set.
 */
#include "devicelib/transfer/BrailleSystemVersion20010FileTransferStrategy.h"

#include <array>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"

namespace ZoDor {
namespace {

using Strategy = BrailleSystemVersion20010FileTransferStrategy;

struct SpeedRow {
    int rate;
    std::uint8_t code;
};

constexpr std::array<SpeedRow, 3> kSpeeds = {{{19200, 0x19}, {57600, 0x57}, {115200, 0x11}}};

constexpr std::uint8_t kProbe = 0xFF;
constexpr std::uint8_t kProbeAnswer = 0xFE;
constexpr std::size_t kProbeAnswerSize = 2;

// The answer to the speed request: 0x79, code, (not examined), 0x07, 0x7E, 0x16.
bool confirmsSpeed(const ExtendedPacket::Answer& answer, std::uint8_t deviceType) {
    // complete() is tested first, so a short answer is rejected before its bytes are indexed.
    return answer.complete() && answer.at(0) == ExtendedPacket::kStart &&
           answer.at(1) == deviceType && answer.at(3) == ExtendedPacket::kAckCommand &&
           answer.at(4) == ExtendedPacket::kAckStatus && answer.at(5) == ExtendedPacket::kEnd;
}

}  // namespace

std::uint8_t Strategy::speedCode(int rate) {
    for (const SpeedRow& row : kSpeeds) {
        if (row.rate == rate) {
            return row.code;
        }
    }
    // No row has code 0, so 0 can mean that the rate is not in the table; 115200 gives 0x11.
    return 0;
}

void Strategy::switchBaudRate(SerialPort& port, int rate, std::uint8_t deviceType) {
    const std::uint8_t code = speedCode(rate);
    if (code == 0 || !port.canSwitchBaudRate()) {
        return;
    }
    // Marks the point of no return: before it a failure leaves both sides at the old rate, after
    // it the PC has to go back as well.
    bool deviceSwitched = false;
    try {
        const std::array<std::uint8_t, 1> data = {code};
        // The request and its confirmation travel at the old rate; the port may change only after
        // the device has agreed.
        ExtendedPacket::send(port, deviceType, kSetSpeedCommand, data);
        if (!confirmsSpeed(ExtendedPacket::read(port, ExtendedPacket::kAckSize), deviceType)) {
            return;
        }
        deviceSwitched = true;
        port.setBaudRate(static_cast<std::uint32_t>(rate));
        port.clearBuffers();
        currentClock().sleep(kSwitchSettleMs);
        // Proves the new rate in both directions; a wrong or incomplete answer falls through to
        // the fallback below.
        port.writeByte(kProbe);
        const ExtendedPacket::Answer probe = ExtendedPacket::read(port, kProbeAnswerSize);
        if (probe.complete() && probe.at(0) == kProbeAnswer && probe.at(1) == deviceType) {
            return;
        }
    } catch (const KxException&) {
        if (!deviceSwitched) {
            return;
        }
    }
    try {
        // Reached only when the device confirmed but the new rate failed its test. The pause that
        // follows gives the device time to return to the normal rate too.
        port.setBaudRate(kNormalRate);
    } catch (const KxException&) {
        // The pause below still lets the device fall back; nothing more can be done here.
    }
    currentClock().sleep(kFallBackMs);
}

void Strategy::receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                           std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                           FileTransferSink* sink) {
    const std::uint8_t deviceType = device.getDeviceType();
    switchBaudRate(port, static_cast<int>(kTransferRate), deviceType);
    try {
        BrailleSystemVersion2005FileTransferStrategy::receiveFile(
            port, device, sourcePath, targetName, tableNumber, attribute, sink);
    } catch (...) {
        // switchBaudRate absorbs KxException, so a failing switch does not replace the transfer's
        // own error, which is rethrown next.
        switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
        throw;
    }
    switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
}

// Same frame as receiveFile: a cancelled or failed download also passes through the switch back
// before its exception leaves.
void Strategy::sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                        std::wstring_view localPath, std::uint64_t expectedSize,
                        FileTransferSink* sink) {
    const std::uint8_t deviceType = device.getDeviceType();
    switchBaudRate(port, static_cast<int>(kTransferRate), deviceType);
    try {
        BrailleSystemVersion2005FileTransferStrategy::sendFile(port, device, deviceFileName,
                                                               localPath, expectedSize, sink);
    } catch (...) {
        switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
        throw;
    }
    switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
}

// Extends the inherited set, so a service added to the older generation is supported here as well.
bool Strategy::isServiceSupported(int code) const {
    return BrailleSystemVersion2005FileTransferStrategy::isServiceSupported(code) ||
           file_service::contains(file_service::kAddedBy20010, code);
}

std::unique_ptr<FileTransferStrategy> Strategy::clone() const {
    return std::make_unique<BrailleSystemVersion20010FileTransferStrategy>();
}

}  // namespace ZoDor
