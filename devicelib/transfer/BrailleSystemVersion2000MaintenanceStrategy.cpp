/*
 * Uploads a braille table to the device as a small file and refuses the other maintenance
 * commands. The upload first checks slot, search direction and name, then sends a header whose
 * attribute byte carries the slot, the table in confirmed blocks, and two closing bytes. Each wait
 * goes through confirm, so device errors are read from the maintenance table. Refused commands
 * raise an error without using the port, and their texts come from one of two prefix builders that
 * differ in the colons.
 */
#include "devicelib/transfer/BrailleSystemVersion2000MaintenanceStrategy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemConfirmation.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/DeviceFileName.h"
#include "devicelib/transfer/MaintenanceServiceCodes.h"

namespace ZoDor {
namespace {

using Frame = BrailleSystemFrame;
using Strategy = BrailleSystemVersion2000MaintenanceStrategy;

// The not-supported texts of this family, shared by every generation and by the DiRevAz and
// Qdx families.
std::wstring tablePrefix(std::wstring_view operation) {
    return Strategy::singleColonPrefix(Strategy::kClassName, operation);
}

std::wstring commandPrefix(std::wstring_view operation) {
    return operationPrefix(Strategy::kClassName, operation);
}

}  // namespace

// The error table is passed explicitly; without it a NAK code would be looked up in the table
// confirmCommand uses for file transfers.
void Strategy::confirm(SerialPort& port, std::uint8_t expected, std::wstring_view prefix) {
    BrailleSystemConfirmation::confirmCommand(port, expected, prefix,
                                              DeviceErrorTable::maintenance());
}

void Strategy::writeCommand(SerialPort& port, std::uint8_t command, std::wstring_view prefix) {
    port.writeByte(command);
    confirm(port, command, prefix);
}

std::wstring Strategy::singleColonPrefix(std::wstring_view className, std::wstring_view operation) {
    return composeMessage({className, L":", operation, L" -- "});
}

void Strategy::receiveBrailleTable(SerialPort& port,
                                   std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                                   std::wstring_view tableName, int slot, bool searchBackwards) {
    uploadBrailleTable(port, dotPatterns, tableName, slot, searchBackwards, false,
                       kMaxTableNameBytes);
}

void Strategy::uploadBrailleTable(SerialPort& port,
                                  std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                                  std::wstring_view tableName, int slot, bool searchBackwards,
                                  bool datedHeader, std::size_t maxNameBytes) {
    // The text names receiveBrailleTable because callers know the upload by that name; a derived
    // class that calls this method directly reports the same.
    static const std::wstring prefix = tablePrefix(L"receiveBrailleTable");
    if (slot < kFirstSlot || slot > kLastSlot) {
        raise<InvalidArgumentException>({prefix, kSlotOutOfRangeText});
    }
    // Slot 3 gives 0x80 | 0x03 = 0x83, and 0xC3 once backward search is added below. The range
    // test above keeps the slot within the four mask bits.
    auto attribute = static_cast<std::uint8_t>(kTableAttribute | (slot & kSlotMask));
    if (searchBackwards) {
        // A virtual call, so a derived generation allows backward search by listing the service,
        // with no change to this method.
        if (!isServiceSupported(ServiceCode::kBrailleTableBackwardSearch)) {
            raise<WrongProtocolVersionException>({prefix, kNoBackwardSearchText});
        }
        attribute |= kBackwardSearchAttribute;
    }
    // Checked before anything goes to the device: a name the device's header cannot hold.
    const std::string name = DeviceFileName::toAnsi(tableName, maxNameBytes, prefix);
    const std::vector<std::uint8_t> header =
        datedHeader ? Frame::datedFileHeader(name, Frame::DateBytes{}, attribute)
                    : Frame::fileHeader(name, attribute);

    // Comes after the last argument check: a refused call leaves the port's buffers alone, and an
    // accepted one does not read stale bytes as confirmations.
    port.clearBuffers();
    writeCommand(port, Frame::kReceiveDataBlock, prefix);
    Frame::write(port, header);
    confirm(port, Frame::kSync, prefix);
    // The 256 patterns go out from offsets 0, 78, 156 and 234, as three blocks of 78 bytes and a
    // last one of 22.
    for (std::size_t offset = 0; offset < dotPatterns.size(); offset += kTableBlockSize) {
        const std::size_t count = std::min(kTableBlockSize, dotPatterns.size() - offset);
        writeCommand(port, Frame::kReceiveDataBlock, prefix);
        Frame::write(port, dotPatterns.subspan(offset, count));
        confirm(port, Frame::kSync, prefix);
    }
    writeCommand(port, Frame::kEndOfTransfer, prefix);
    // Follows the confirmed end command and is written without confirm, which would wait for an
    // answer the device does not send.
    port.writeByte(kEndOfTableUpload);
}

// Raises before anything is stored, so the caller's two variables keep their values.
void Strategy::getUsedBrailleTables(SerialPort&, int&, int&) {
    serviceNotSupported(tablePrefix(L"getUsedBrailleTables"));
}

void Strategy::activateBrailleTable(SerialPort&, std::uint8_t) {
    serviceNotSupported(tablePrefix(L"activateBrailleTable"));
}

void Strategy::getBrailleTablesNames(SerialPort&, BrailleTablesNames&) {
    serviceNotSupported(tablePrefix(L"getBrailleTablesNames"));
}

// Uses commandPrefix, unlike the table and Bluetooth calls; swapping the two builders would change
// the error text callers see.
void Strategy::deleteFlash(SerialPort&) { serviceNotSupported(commandPrefix(L"deleteFlash")); }

void Strategy::doFactoryReset(SerialPort&) {
    serviceNotSupported(commandPrefix(L"doFactoryReset"));
}

bool Strategy::isBrailleSystemFamily() const { return true; }

void Strategy::setBluetoothPin(SerialPort&, std::wstring_view) {
    serviceNotSupported(tablePrefix(L"setBluetoothPin"));
}

void Strategy::getBluetoothPin(SerialPort&, wchar_t* buffer, std::size_t capacity) {
    // The caller's buffer holds the empty text whenever the operation fails.
    copyBounded(buffer, capacity, L"");
    // This call throws, so the buffer has to be filled before it.
    serviceNotSupported(tablePrefix(L"getBluetoothPin"));
}

void Strategy::requestBatteryInfo(SerialPort&, BatteryInfo*) {
    serviceNotSupported(tablePrefix(L"requestBatteryInfo"));
}

void Strategy::startBatteryTestMode(SerialPort&) {
    serviceNotSupported(tablePrefix(L"startBatteryTestMode"));
}

void Strategy::setRealTimeClock(SerialPort&, const DeviceDateTime&) {
    serviceNotSupported(tablePrefix(L"setRealTimeClock"));
}

void Strategy::getRealTimeClock(SerialPort&, DeviceDateTime*) {
    serviceNotSupported(tablePrefix(L"getRealTimeClock"));
}

// Answers false instead of raising, so a caller may ask any generation; locking and releasing do
// raise.
bool Strategy::isMassStorageProtocolActive(SerialPort&) { return false; }

void Strategy::lockMassStorageProtocol(SerialPort&) {
    serviceNotSupported(commandPrefix(L"lockMassStorageProtocol"));
}

void Strategy::releaseMassStorageProtocol(SerialPort&) {
    serviceNotSupported(commandPrefix(L"releaseMassStorageProtocol"));
}

bool Strategy::isServiceSupported(int code) const {
    return maintenance_service::contains(maintenance_service::kBrailleSystem2000, code);
}

// There is no state to carry over, so a new object is equivalent.
std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    return std::make_unique<BrailleSystemVersion2000MaintenanceStrategy>();
}

}  // namespace ZoDor
