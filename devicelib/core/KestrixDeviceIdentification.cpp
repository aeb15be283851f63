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

constexpr std::uint8_t kIdentifyRequest = 0xFF;
constexpr std::uint8_t kIdentifyAnswer = 0xFE;

constexpr std::uint8_t kVersionRequest = 0x0C;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kSync = 0x16;

constexpr std::wstring_view kUpdatePrefix = L"KestrixDevice::updateDeviceProperties -- ";
constexpr std::wstring_view kNoUpdatedVersion = L"\n\nCannot get updated protocol version.\n\n";

// Notes in `progress` (may be null) which strategy is being created.
void creating(IdentificationProgress* progress, std::optional<StrategyInterface> which) {
    if (progress != nullptr) {
        progress->creating = which;
    }
}

// All eight strategies for `version`, in the order the devices expect their first queries.
// Nothing is stored: a failure half-way leaves only the partial set to free.
StrategySet buildStrategies(KestrixDevice& device, SerialPort& port, std::uint16_t version,
                            IdentificationProgress* progress = nullptr) {
    StrategySet set;
    creating(progress, StrategyInterface::ServiceInfo);
    set.serviceInfo = device.createServiceInfoStrategy(version);
    creating(progress, StrategyInterface::SerialNumber);
    set.serialNumber = device.createSerialNumberStrategy(port, version);
    creating(progress, StrategyInterface::FirmwareUpload);
    set.firmwareUpload = device.createFirmwareUploadStrategy(version);
    creating(progress, StrategyInterface::FileTransfer);
    set.fileTransfer = device.createFileTransferStrategy(version);
    creating(progress, StrategyInterface::Maintenance);
    set.maintenance = device.createMaintenanceStrategy(version);
    creating(progress, StrategyInterface::MonitorMode);
    set.monitorMode = device.createMonitorModeStrategy(version);
    creating(progress, StrategyInterface::FirmwareVersion);
    set.firmwareVersion = device.createFirmwareVersionStrategy(port, version);
    creating(progress, StrategyInterface::BluetoothVersion);
    set.bluetoothVersion = device.createBluetoothVersionStrategy(port, version);
    creating(progress, std::nullopt);
    return set;
}

void answered(IdentificationProgress* progress, std::uint8_t deviceType) {
    if (progress != nullptr) {
        progress->deviceType = deviceType;
    }
}

void versionAnswered(IdentificationProgress* progress, std::uint16_t version) {
    if (progress != nullptr) {
        progress->versionRequested = true;
        progress->protocolVersion = version;
    }
}

}  // namespace

KestrixDevice::KestrixDevice(int comPort, IdentificationProgress* progress) : comPort_(comPort) {
    const std::unique_ptr<SerialPort> port = currentPortFactory().openComPort(comPort);
    deviceType_ = identifyDevice(*port);
    if (deviceType_ == 0) {
        throw NoDeviceFoundException();
    }
    answered(progress, deviceType_);
    const std::uint16_t version = requestProtocolVersion(*port);
    versionAnswered(progress, version);
    installStrategies(buildStrategies(*this, *port, version, progress));
    std::lock_guard<std::mutex> lock(strategyMutex_);
    selectedFamilies_ = StrategySelection::selectAll(deviceType_, version);
    selectedForVersion_ = version;
}

KestrixDevice::KestrixDevice(std::wstring_view hidPath, IdentificationProgress* progress)
    : comPort_(0) {
    std::uint16_t productId = 0;
    if (!checkDevicePath(hidPath, productId)) {
        throw NoDeviceFoundException();
    }
    const std::unique_ptr<SerialPort> port = currentPortFactory().openHidPort(hidPath);
    hidPath_ = hidPath;
    deviceType_ = identifyDevice(*port);
    if (deviceType_ == 0) {
        throw NoDeviceFoundException();
    }
    answered(progress, deviceType_);
    const std::uint16_t version = requestProtocolVersion(*port);
    versionAnswered(progress, version);
    installStrategies(buildStrategies(*this, *port, version, progress));
    std::lock_guard<std::mutex> lock(strategyMutex_);
    selectedFamilies_ = StrategySelection::selectAll(deviceType_, version);
    selectedForVersion_ = version;
}

std::uint8_t KestrixDevice::identifyDevice(SerialPort& port) {
    try {
        port.clearBuffers();
        port.writeByte(kIdentifyRequest);
        if (port.readByte() != kIdentifyAnswer) {
            return 0;
        }
        return port.readByte();
    } catch (const CannotWriteToPortException&) {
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
        if (port.readByte() == kAck && port.readByte() == kVersionRequest) {
            const std::uint8_t major = port.readByte();
            const std::uint8_t minor = port.readByte();
            if (port.readByte() == kSync) {
                version = static_cast<std::uint16_t>(major << 8 | minor);
                port.writeByte(kAck);
                port.writeByte(kSync);
            }
        }
        port.clearBuffers();
    } catch (const KxException&) {
        // Firmware without the version request stays silent; a failure after the answer
        // keeps the version that arrived.
    }
    return version;
}

std::unique_ptr<ServiceInfoMaintenanceStrategy> KestrixDevice::createServiceInfoStrategy(
    std::uint16_t version) {
    return StrategySelection::createServiceInfo(
        StrategySelection::select(StrategyInterface::ServiceInfo, deviceType_, version),
        {deviceType_, version, this, nullptr});
}

std::unique_ptr<SerialNumberRequestStrategy> KestrixDevice::createSerialNumberStrategy(
    SerialPort& port, std::uint16_t version) {
    return StrategySelection::createSerialNumber(
        StrategySelection::select(StrategyInterface::SerialNumber, deviceType_, version),
        {deviceType_, version, this, &port});
}

std::unique_ptr<FirmwareUploadStrategy> KestrixDevice::createFirmwareUploadStrategy(
    std::uint16_t version) {
    return StrategySelection::createFirmwareUpload(
        StrategySelection::select(StrategyInterface::FirmwareUpload, deviceType_, version),
        {deviceType_, version, this, nullptr});
}

std::unique_ptr<FileTransferStrategy> KestrixDevice::createFileTransferStrategy(
    std::uint16_t version) {
    return StrategySelection::createFileTransfer(
        StrategySelection::select(StrategyInterface::FileTransfer, deviceType_, version),
        {deviceType_, version, this, nullptr});
}

std::unique_ptr<DeviceMaintenanceStrategy> KestrixDevice::createMaintenanceStrategy(
    std::uint16_t version) {
    return StrategySelection::createMaintenance(
        StrategySelection::select(StrategyInterface::Maintenance, deviceType_, version),
        {deviceType_, version, this, nullptr});
}

std::unique_ptr<MonitorModeStrategy> KestrixDevice::createMonitorModeStrategy(
    std::uint16_t version) {
    return StrategySelection::createMonitorMode(
        StrategySelection::select(StrategyInterface::MonitorMode, deviceType_, version),
        {deviceType_, version, this, nullptr});
}

std::unique_ptr<FirmwareVersionRequestStrategy> KestrixDevice::createFirmwareVersionStrategy(
    SerialPort& port, std::uint16_t version) {
    return StrategySelection::createFirmwareVersion(
        StrategySelection::select(StrategyInterface::FirmwareVersion, deviceType_, version),
        {deviceType_, version, this, &port});
}

std::unique_ptr<IsBluetoothVersionRequestStrategy> KestrixDevice::createBluetoothVersionStrategy(
    SerialPort& port, std::uint16_t version) {
    return StrategySelection::createBluetoothVersion(
        StrategySelection::select(StrategyInterface::BluetoothVersion, deviceType_, version),
        {deviceType_, version, this, &port});
}

void KestrixDevice::updateDeviceProperties() {
    // Any failure below leaves through the transaction, which releases the port and sets
    // the depth to 0; the old strategies stay until a complete new set exists.
    PortTransaction transaction(*this, kUpdatePrefix);
    SerialPort& port = transaction.port();
    const std::uint16_t version = requestProtocolVersion(port);
    if (version < 1) {
        raise<LostConnectionException>({kUpdatePrefix, kNoUpdatedVersion});
    }
    installStrategies(buildStrategies(*this, port, version));
    std::lock_guard<std::mutex> lock(strategyMutex_);
    selectedFamilies_ = StrategySelection::selectAll(deviceType_, version);
    selectedForVersion_ = version;
}

std::wstring KestrixDevice::getDeviceName(const DeviceNameSource* nameSource) const {
    return ModelTable::deviceName(deviceType_, nameSource);
}

int KestrixDevice::getNumberOfCells() const { return ModelTable::numberOfCells(deviceType_); }

bool KestrixDevice::isPlanova() const { return ModelTable::isPlanova(deviceType_); }

}  // namespace ZoDor
