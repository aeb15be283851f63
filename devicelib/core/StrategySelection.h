#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ZoDor {

class KestrixDevice;
class SerialPort;
class ServiceInfoMaintenanceStrategy;
class SerialNumberRequestStrategy;
class FirmwareUploadStrategy;
class FileTransferStrategy;
class DeviceMaintenanceStrategy;
class MonitorModeStrategy;
class FirmwareVersionRequestStrategy;
class IsBluetoothVersionRequestStrategy;

// The eight strategy interfaces of a device, in the order a device creates them.
enum class StrategyInterface : int {
    ServiceInfo = 0,
    SerialNumber,
    FirmwareUpload,
    FileTransfer,
    Maintenance,
    MonitorMode,
    FirmwareVersion,
    BluetoothVersion,
};
inline constexpr std::size_t kStrategyInterfaceCount = 8;

// The strategy family chosen for one interface. `family` is the class name of the strategy
// (a static text); `noProtocolVersion` is the maintenance strategies' flag for firmware that
// did not answer the protocol-version request.
struct StrategyChoice {
    std::wstring_view family;
    bool noProtocolVersion = false;

    friend bool operator==(const StrategyChoice&, const StrategyChoice&) = default;
};

// The families chosen for all eight interfaces, indexed by StrategyInterface.
using StrategyFamilies = std::array<std::wstring_view, kStrategyInterfaceCount>;

// What a strategy is created with.
struct StrategyContext {
    std::uint8_t deviceType = 0;
    std::uint16_t protocolVersion = 0;  // major in the high byte; 0 = not answered
    KestrixDevice* device = nullptr;    // the owning device (firmware upload keeps it)
    SerialPort* port = nullptr;         // the open port; the querying strategies ask it at once
};

// Which strategy a device gets for each interface, from its device-type code and protocol
// version, and one factory per family. The rules are a table; the first matching rule wins.
// Families whose classes are not part of the library yet are still selected by name, and
// their factory yields the interface's null strategy.
//
// Stateless; safe from any thread (the creators use only the port they are given).
class StrategySelection {
public:
    static StrategyChoice select(StrategyInterface which, std::uint8_t deviceType,
                                 std::uint16_t protocolVersion);
    static StrategyFamilies selectAll(std::uint8_t deviceType, std::uint16_t protocolVersion);

    // The class name of the interface's null strategy.
    static std::wstring_view nullFamily(StrategyInterface which);
    // A short name of the interface, for listings ("serial number", ...).
    static std::wstring_view interfaceName(StrategyInterface which);

    // Create the strategy of `choice` (from select with the same interface); an unknown
    // family gives the null strategy. The serial-number, firmware-version and Bluetooth
    // strategies put their first query to context.port at once (no query without a port); a
    // query failure that the strategy passes on leaves the creator. The strategy is owned by
    // the caller.
    static std::unique_ptr<ServiceInfoMaintenanceStrategy> createServiceInfo(
        const StrategyChoice& choice, const StrategyContext& context);
    static std::unique_ptr<SerialNumberRequestStrategy> createSerialNumber(
        const StrategyChoice& choice, const StrategyContext& context);
    static std::unique_ptr<FirmwareUploadStrategy> createFirmwareUpload(
        const StrategyChoice& choice, const StrategyContext& context);
    static std::unique_ptr<FileTransferStrategy> createFileTransfer(const StrategyChoice& choice,
                                                                    const StrategyContext& context);
    static std::unique_ptr<DeviceMaintenanceStrategy> createMaintenance(
        const StrategyChoice& choice, const StrategyContext& context);
    static std::unique_ptr<MonitorModeStrategy> createMonitorMode(const StrategyChoice& choice,
                                                                  const StrategyContext& context);
    static std::unique_ptr<FirmwareVersionRequestStrategy> createFirmwareVersion(
        const StrategyChoice& choice, const StrategyContext& context);
    static std::unique_ptr<IsBluetoothVersionRequestStrategy> createBluetoothVersion(
        const StrategyChoice& choice, const StrategyContext& context);
};

}  // namespace ZoDor
