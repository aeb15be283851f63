/*
 * Sends the maintenance commands as two-byte writes and, except for the factory reset, waits for
 * the acknowledgement. A table upload is a fixed sequence of start, block with SYNC, and end byte,
 * each acknowledged before the next step; a wait that fails after the start has been accepted ends
 * the call with its exception. No state is kept between calls, so everything a command needs comes
 * in through its parameters.
 */
#include "devicelib/transfer/VellixMaintenanceStrategy.h"

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/DeviceFileName.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"
#include "devicelib/transfer/VellixAcknowledgement.h"
#include "devicelib/transfer/VellixBlock.h"

namespace ZoDor {
namespace {

using Strategy = VellixMaintenanceStrategy;

std::wstring prefixOf(std::wstring_view operation) {
    return operationPrefix(Strategy::kClassName, operation);
}

void writeCommand(SerialPort& port, std::uint8_t command) {
    const std::uint8_t bytes[2] = {Strategy::kCommand, command};
    port.writeBuffer(bytes, 2);
}

}  // namespace

void Strategy::receiveBrailleTable(SerialPort& port,
                                   std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                                   std::wstring_view tableName, int, bool) {
    static const std::wstring prefix = prefixOf(L"receiveBrailleTable");
    tableName = DeviceFileName::untilNul(tableName);
    if (tableName.empty()) {
        raise<IllegalSourceFileNameException>({prefix, L"Braille table name is empty."});
    }
    // Built before the start command, so that nothing but port traffic remains once the device has
    // been told to expect a table.
    const VellixBlock::Block block =
        VellixBlock::brailleTable(VellixBlock::lowByteName(tableName), dotPatterns);
    writeCommand(port, kStartTable);
    // The first failure of any kind is answered with a reset and one more start; the buffers are
    // cleared around the reset so that old bytes are not read as the new answer. A second failure
    // goes to the caller.
    try {
        VellixAcknowledgement::waitForAck(port, prefix);
    } catch (const KxException&) {
        port.clearBuffers();
        writeCommand(port, kResetProtocol);
        port.clearBuffers();
        writeCommand(port, kStartTable);
        VellixAcknowledgement::waitForAck(port, prefix);
    }
    port.writeBuffer(block.data(), static_cast<std::uint32_t>(block.size()));
    port.writeByte(kSync);
    VellixAcknowledgement::waitForAck(port, prefix);
    // kEnd has the same value as kStartTable: 0x05 0x04 starts a table, while 0x04 alone ends it.
    port.writeByte(kEnd);
    VellixAcknowledgement::waitForAck(port, prefix);
}

void Strategy::deleteFlash(SerialPort& port) {
    static const std::wstring prefix = prefixOf(L"deleteFlash");
    writeCommand(port, kDeleteFlash);
    // Sleeping first keeps the erase time out of the wait for the acknowledgement that follows.
    currentClock().sleep(kDeleteFlashWaitMs);
    VellixAcknowledgement::waitForAck(port, prefix);
}

// A normal return means that the command was written, not that the reset has taken place.
void Strategy::doFactoryReset(SerialPort& port) { writeCommand(port, kFactoryReset); }

void Strategy::getUsedBrailleTables(SerialPort&, int&, int&) {
    serviceNotSupported(prefixOf(L"getUsedBrailleTables"));
}

void Strategy::activateBrailleTable(SerialPort&, std::uint8_t) {
    serviceNotSupported(prefixOf(L"activateBrailleTable"));
}

void Strategy::getBrailleTablesNames(SerialPort&, BrailleTablesNames&) {
    serviceNotSupported(prefixOf(L"getBrailleTablesNames"));
}

bool Strategy::isBrailleSystemFamily() const { return false; }

void Strategy::setBluetoothPin(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"setBluetoothPin"));
}

void Strategy::getBluetoothPin(SerialPort&, wchar_t* buffer, std::size_t capacity) {
    // Done before the exception, so that a caller who catches it finds empty text in the buffer
    // and not its old contents.
    copyBounded(buffer, capacity, L"");
    serviceNotSupported(prefixOf(L"getBluetoothPin"));
}

void Strategy::requestBatteryInfo(SerialPort&, BatteryInfo*) {
    serviceNotSupported(prefixOf(L"requestBatteryInfo"));
}

void Strategy::startBatteryTestMode(SerialPort&) {
    serviceNotSupported(prefixOf(L"startBatteryTestMode"));
}

void Strategy::setRealTimeClock(SerialPort&, const DeviceDateTime&) {
    serviceNotSupported(prefixOf(L"setRealTimeClock"));
}

void Strategy::getRealTimeClock(SerialPort&, DeviceDateTime*) {
    serviceNotSupported(prefixOf(L"getRealTimeClock"));
}

bool Strategy::isMassStorageProtocolActive(SerialPort&) { return false; }

// Returns quietly instead of throwing, so callers may lock and release around their work without
// asking for the family first.
void Strategy::lockMassStorageProtocol(SerialPort&) {}

void Strategy::releaseMassStorageProtocol(SerialPort&) {}

bool Strategy::isServiceSupported(int code) const {
    return file_service::contains(file_service::kVellixMaintenance, code);
}

std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    return std::make_unique<VellixMaintenanceStrategy>();
}

}  // namespace ZoDor
