// The parts of KestrixDevice that find out which display is on the port and choose its
// strategies: the constructors, the two handshakes, the strategy creators, the rebuild after
// a firmware update, and the model table queries.

#include <cstdint>
#include <optional>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ModelTable.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/PortTransaction.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/DevicePath.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

// The identification exchange in identifyDevice: this request byte goes out, the answer byte must
// come back, and the byte after it is the device-type code.
constexpr std::uint8_t kIdentifyRequest = 0xFF;
constexpr std::uint8_t kIdentifyAnswer = 0xFE;

// The version exchange in requestProtocolVersion: 0C goes out; 06 0C, major, minor, 16 come back;
// 06 16 closes it.
constexpr std::uint8_t kVersionRequest = 0x0C;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kSync = 0x16;

constexpr std::wstring_view kUpdatePrefix = L"KestrixDevice::updateDeviceProperties -- ";
constexpr std::wstring_view kNoUpdatedVersion = L"\n\nCannot get updated protocol version.\n\n";

// Called only once a nonzero code is known, so a caller whose construction fails later can still
// read which display had answered.
void answered(IdentificationProgress* progress, std::uint8_t deviceType) {
    if (progress != nullptr) {
        progress->deviceType = deviceType;
    }
}

// Sets versionRequested for version 0 too, which keeps "asked, but no version" apart from a
// construction that failed before asking.
void versionAnswered(IdentificationProgress* progress, std::uint16_t version) {
    if (progress != nullptr) {
        progress->versionRequested = true;
        progress->protocolVersion = version;
    }
}

}  // namespace

// The port is a local that closes when the constructor ends or throws, and port_ stays empty. A
// strategy must therefore not keep the reference it gets during creation.
KestrixDevice::KestrixDevice(int comPort, IdentificationProgress* progress) : comPort_(comPort) {
    const std::unique_ptr<SerialPort> port = currentPortFactory().openComPort(comPort);
    identifyAndChooseStrategies(*port, progress);
}

KestrixDevice::KestrixDevice(std::wstring_view hidPath, IdentificationProgress* progress)
    : comPort_(0) {
    std::uint16_t productId = 0;
    // A path that fails the check is rejected before any port is opened; productId is needed only
    // as the output argument.
    if (!checkDevicePath(hidPath, productId)) {
        throw NoDeviceFoundException();
    }
    const std::unique_ptr<SerialPort> port = currentPortFactory().openHidPort(hidPath);
    // Stored before the strategies are created, because their creation receives this device and
    // getHidPath must already answer.
    hidPath_ = hidPath;
    identifyAndChooseStrategies(*port, progress);
}

// Runs inside the constructors, so the virtual handshakes and create operations called from here
// are KestrixDevice's own, even when a derived class overrides them.
void KestrixDevice::identifyAndChooseStrategies(SerialPort& port,
                                                IdentificationProgress* progress) {
    // The code goes into the member first because createStrategy reads deviceType_ from there.
    deviceType_ = identifyDevice(port);
    if (deviceType_ == 0) {
        throw NoDeviceFoundException();
    }
    answered(progress, deviceType_);
    // Version 0 is no error here: the strategies are then chosen for 0, and the device is still
    // constructed.
    const std::uint16_t version = requestProtocolVersion(port);
    versionAnswered(progress, version);
    chooseStrategies(port, version, progress);
}

void KestrixDevice::chooseStrategies(SerialPort& port, std::uint16_t version,
                                     IdentificationProgress* progress) {
    // Notes in `progress` which strategy is being created, so that a failing first query
    // can be told apart.
    const auto creating = [progress](std::optional<StrategyInterface> which) {
        if (progress != nullptr) {
            progress->creating = which;
        }
    };
    // In the order the devices expect their first queries. Nothing is stored before all
    // eight exist: a failure half-way leaves only the partial set to free.
    StrategySet set;
    // Each note precedes its creation. If the serial number query throws, progress->creating still
    // names SerialNumber.
    creating(StrategyInterface::ServiceInfo);
    set.serviceInfo = createServiceInfoStrategy(version);
    creating(StrategyInterface::SerialNumber);
    set.serialNumber = createSerialNumberStrategy(port, version);
    creating(StrategyInterface::FirmwareUpload);
    set.firmwareUpload = createFirmwareUploadStrategy(version);
    creating(StrategyInterface::FileTransfer);
    set.fileTransfer = createFileTransferStrategy(version);
    creating(StrategyInterface::Maintenance);
    set.maintenance = createMaintenanceStrategy(version);
    creating(StrategyInterface::MonitorMode);
    set.monitorMode = createMonitorModeStrategy(version);
    creating(StrategyInterface::FirmwareVersion);
    set.firmwareVersion = createFirmwareVersionStrategy(port, version);
    creating(StrategyInterface::BluetoothVersion);
    set.bluetoothVersion = createBluetoothVersionStrategy(port, version);
    // Reached only when all eight creations succeeded, so an empty value here means that none of
    // them failed.
    creating(std::nullopt);
    // The families are selected for the same type code and version as the strategies, so
    // getSelectedFamilies and getProtocolVersion describe the installed set.
    installStrategies(std::move(set), StrategySelection::selectAll(deviceType_, version), version);
}

std::uint8_t KestrixDevice::identifyDevice(SerialPort& port) {
    try {
        // Bytes left over from earlier traffic would otherwise be read as the answer.
        port.clearBuffers();
        port.writeByte(kIdentifyRequest);
        if (port.readByte() != kIdentifyAnswer) {
            return 0;
        }
        // A type code of 0 counts as no device, just like a wrong answer byte or a time-out.
        return port.readByte();
    } catch (const CannotWriteToPortException&) {
        // A failed write is a fault of the port rather than a silent display, so the caller gets
        // the exception instead of 0.
        throw;
    } catch (const KxException&) {
        // Silence on a COM port ends in a read time-out: nobody is there.
        return 0;
    }
}

std::uint16_t KestrixDevice::requestProtocolVersion(SerialPort& port) {
    std::uint16_t version = 0;
    try {
        port.clearBuffers();
        port.writeByte(kVersionRequest);
        // The second byte is read only if the first was the acknowledgement; any mismatch leaves
        // version at 0.
        if (port.readByte() == kAck && port.readByte() == kVersionRequest) {
            const std::uint8_t major = port.readByte();
            const std::uint8_t minor = port.readByte();
            if (port.readByte() == kSync) {
                // Major 3 and minor 5 give 0x0305, so versions compare in order as plain numbers.
                // Assigned only after the closing byte arrived, and before the two writes, whose
                // failure then cannot lose it.
                version = static_cast<std::uint16_t>(major << 8 | minor);
                port.writeByte(kAck);
                port.writeByte(kSync);
            }
        }
        // Drops the unread rest of an unexpected answer, so that the next query does not read it
        // as its own.
        port.clearBuffers();
    } catch (const KxException&) {
        // Firmware without the version request stays silent; a failure after the answer
        // keeps the version that arrived.
    }
    return version;
}

// Defined in this source file because only the create operations below instantiate it.
template <class Interface>
std::unique_ptr<Interface> KestrixDevice::createStrategy(SerialPort* port, std::uint16_t version) {
    // During construction the device passed here has no chosen strategies installed yet, so a
    // strategy's creation must not call device operations that rely on them.
    return StrategySelection::create<Interface>({deviceType_, version, this, port});
}

std::unique_ptr<ServiceInfoMaintenanceStrategy> KestrixDevice::createServiceInfoStrategy(
    std::uint16_t version) {
    return createStrategy<ServiceInfoMaintenanceStrategy>(nullptr, version);
}

std::unique_ptr<SerialNumberRequestStrategy> KestrixDevice::createSerialNumberStrategy(
    SerialPort& port, std::uint16_t version) {
    // The port is passed on because this strategy queries the device while it is being created; a
    // failed query can therefore end chooseStrategies.
    return createStrategy<SerialNumberRequestStrategy>(&port, version);
}

std::unique_ptr<FirmwareUploadStrategy> KestrixDevice::createFirmwareUploadStrategy(
    std::uint16_t version) {
    return createStrategy<FirmwareUploadStrategy>(nullptr, version);
}

std::unique_ptr<FileTransferStrategy> KestrixDevice::createFileTransferStrategy(
    std::uint16_t version) {
    return createStrategy<FileTransferStrategy>(nullptr, version);
}

std::unique_ptr<DeviceMaintenanceStrategy> KestrixDevice::createMaintenanceStrategy(
    std::uint16_t version) {
    return createStrategy<DeviceMaintenanceStrategy>(nullptr, version);
}

std::unique_ptr<MonitorModeStrategy> KestrixDevice::createMonitorModeStrategy(
    std::uint16_t version) {
    return createStrategy<MonitorModeStrategy>(nullptr, version);
}

std::unique_ptr<FirmwareVersionRequestStrategy> KestrixDevice::createFirmwareVersionStrategy(
    SerialPort& port, std::uint16_t version) {
    return createStrategy<FirmwareVersionRequestStrategy>(&port, version);
}

std::unique_ptr<IsBluetoothVersionRequestStrategy> KestrixDevice::createBluetoothVersionStrategy(
    SerialPort& port, std::uint16_t version) {
    return createStrategy<IsBluetoothVersionRequestStrategy>(&port, version);
}

void KestrixDevice::updateDeviceProperties() {
    // Any failure below leaves through the transaction, which releases the port and sets
    // the depth to 0; the old strategies stay until a complete new set exists.
    PortTransaction transaction(*this, kUpdatePrefix);
    SerialPort& port = transaction.port();
    const std::uint16_t version = requestProtocolVersion(port);
    // Unlike in the constructors, a missing version ends the operation here, before any strategy
    // is created. The type code is not read again and stays as identified.
    if (version < 1) {
        raise<LostConnectionException>({kUpdatePrefix, kNoUpdatedVersion});
    }
    chooseStrategies(port, version, nullptr);
}

// The model queries from here on depend only on the type code, so they need neither the port nor
// the device lock.
std::wstring KestrixDevice::getDeviceName(const DeviceNameSource* nameSource) const {
    return ModelTable::deviceName(deviceType_, nameSource);
}

int KestrixDevice::getNumberOfCells() const { return ModelTable::numberOfCells(deviceType_); }

bool KestrixDevice::isPlanova() const { return ModelTable::isPlanova(deviceType_); }

}  // namespace ZoDor
