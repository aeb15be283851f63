/*
 * Adds one query to the 2005 maintenance commands: the device is asked for two table values, which
 * reach the caller only after a complete answer ending in SYNC, and the computer then confirms
 * that answer.
 */
#include "devicelib/transfer/BrailleSystemVersion20010MaintenanceStrategy.h"

#include <array>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/MaintenanceServiceCodes.h"

namespace ZoDor {

using Strategy = BrailleSystemVersion20010MaintenanceStrategy;

void Strategy::getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) {
    static const std::wstring prefix = singleColonPrefix(kClassName, L"getUsedBrailleTables");
    port.clearBuffers();
    writeCommand(port, kGetUsedTables, prefix);
    std::array<std::uint8_t, 3> answer{};
    const std::uint32_t received = port.readBuffer(answer.data(), answer.size());
    // The count is tested before the marker because the array starts out zeroed and bytes that
    // never arrived must not be judged. Since the outputs are assigned below this check, a refused
    // answer leaves both of the caller's values as they were and is not acknowledged.
    if (received < answer.size() || answer[2] != BrailleSystemFrame::kSync) {
        raise<ErrorInProtocolException>({prefix, kMissingSyncText});
    }
    firstValue = answer[0];
    secondValue = answer[1];
    BrailleSystemFrame::acknowledge(port, BrailleSystemFrame::kSync);
}

bool Strategy::isServiceSupported(int code) const {
    return BrailleSystemVersion2005MaintenanceStrategy::isServiceSupported(code) ||
           maintenance_service::contains(maintenance_service::kAddedBy20010, code);
}

std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    return std::make_unique<BrailleSystemVersion20010MaintenanceStrategy>();
}

}  // namespace ZoDor
