#include "devicelib/transfer/DiRevAzVersion103MaintenanceStrategy.h"

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/MaintenanceServiceCodes.h"

namespace ZoDor {
namespace {

using Strategy = DiRevAzVersion103MaintenanceStrategy;
using Frame = BrailleSystemFrame;

// The closing SYNC of a mass-storage command, confirmed when it comes. On a COM port a byte
// that does not come is the port's read failure; here that only means there is nothing to
// confirm.
void finishCommand(SerialPort& port) {
    bool synced = false;
    try {
        synced = port.readByte() == Frame::kSync;
    } catch (const CannotReadFromPortException&) {
    }
    if (synced) {
        port.writeByte(Frame::kAck);
        port.writeByte(Frame::kSync);
    }
    port.clearBuffers();
}

}  // namespace

bool Strategy::isMassStorageProtocolActive(SerialPort& port) {
    static const std::wstring prefix =
        operationPrefix(kQueryClassName, L"isMassStorageProtocolActive");
    port.clearBuffers();
    writeCommand(port, kQueryMassStorage, prefix);
    // Judged by what arrived: on USB-HID a status that does not come reads as nothing, not
    // as the status 0.
    std::uint8_t status = 0;
    const bool answered = port.readBuffer(&status, 1) == 1;
    finishCommand(port);
    return answered && status == kActiveStatus;
}

void Strategy::lockMassStorageProtocol(SerialPort& port) {
    static const std::wstring prefix = operationPrefix(kClassName, L"lockMassStorageProtocol");
    port.clearBuffers();
    writeCommand(port, kLockMassStorage, prefix);
    finishCommand(port);
}

void Strategy::releaseMassStorageProtocol(SerialPort& port) {
    static const std::wstring prefix = operationPrefix(kClassName, L"releaseMassStorageProtocol");
    port.clearBuffers();
    writeCommand(port, kReleaseMassStorage, prefix);
    finishCommand(port);
}

bool Strategy::isServiceSupported(int code) const {
    return DiRevAzMaintenanceStrategy::isServiceSupported(code) ||
           (!noProtocolVersion() &&
            maintenance_service::contains(maintenance_service::kAddedByDiRevAz103, code));
}

std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    return std::make_unique<DiRevAzVersion103MaintenanceStrategy>(deviceType(),
                                                                  noProtocolVersion());
}

}  // namespace ZoDor
