/*
 * Ties each strategy interface, at compile time, to its position in the device's order and to its
 * null strategy. StrategyTraits maps an interface to both, kStrategyIndex turns the position into
 * an array index, and InterfaceOf goes the other way, from a concrete strategy class to its
 * interface. StrategyFamily.h builds its creators and their return types on these. The enum, the
 * count, the traits, the visiting function and the search list each spell out the eight
 * interfaces, so a new one has to be added to all of them.
 */
#pragma once

#include <cstddef>
#include <type_traits>

namespace ZoDor {

// Declarations are enough here, as the traits only name the types. Code that creates a
// NullStrategy needs that class's full definition.
class ServiceInfoMaintenanceStrategy;
class SerialNumberRequestStrategy;
class FirmwareUploadStrategy;
class FileTransferStrategy;
class DeviceMaintenanceStrategy;
class MonitorModeStrategy;
class FirmwareVersionRequestStrategy;
class IsBluetoothVersionRequestStrategy;

class NoServiceInfoMaintenanceStrategy;
class NoSerialNumberRequestStrategy;
class NoFirmwareUploadStrategy;
class NoFileTransferStrategy;
class NoDeviceMaintenanceStrategy;
class NoMonitorModeStrategy;
class NoFirmwareVersionRequestStrategy;
class NoIsBluetoothVersionRequestStrategy;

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
// Written by hand; it has to stay one more than the last enumerator so that each kStrategyIndex
// fits an array of this size.
inline constexpr std::size_t kStrategyInterfaceCount = 8;

// What belongs to each interface type: its place in the order above and its null strategy.
template <class Interface>
struct StrategyTraits;

// The primary template has no definition, so using the traits of a type not listed below fails to
// compile. The semicolon after each use ends the specialization.
#define KX_STRATEGY_TRAITS(Interface, Kind, Null)                          \
    template <>                                                            \
    struct StrategyTraits<Interface> {                                     \
        static constexpr StrategyInterface kind = StrategyInterface::Kind; \
        using NullStrategy = Null;                                         \
    }

KX_STRATEGY_TRAITS(ServiceInfoMaintenanceStrategy, ServiceInfo, NoServiceInfoMaintenanceStrategy);
KX_STRATEGY_TRAITS(SerialNumberRequestStrategy, SerialNumber, NoSerialNumberRequestStrategy);
KX_STRATEGY_TRAITS(FirmwareUploadStrategy, FirmwareUpload, NoFirmwareUploadStrategy);
KX_STRATEGY_TRAITS(FileTransferStrategy, FileTransfer, NoFileTransferStrategy);
KX_STRATEGY_TRAITS(DeviceMaintenanceStrategy, Maintenance, NoDeviceMaintenanceStrategy);
KX_STRATEGY_TRAITS(MonitorModeStrategy, MonitorMode, NoMonitorModeStrategy);
KX_STRATEGY_TRAITS(FirmwareVersionRequestStrategy, FirmwareVersion,
                   NoFirmwareVersionRequestStrategy);
KX_STRATEGY_TRAITS(IsBluetoothVersionRequestStrategy, BluetoothVersion,
                   NoIsBluetoothVersionRequestStrategy);

#undef KX_STRATEGY_TRAITS

// For example, FileTransferStrategy has index 3.
template <class Interface>
inline constexpr std::size_t kStrategyIndex =
    static_cast<std::size_t>(StrategyTraits<Interface>::kind);

// Calls `visit.template operator()<Interface>()` for the eight interfaces in device order.
template <class Visit>
void forEachStrategyInterface(Visit&& visit) {
    // The calls follow the enum's order and must be kept so by hand. The visitor is called eight
    // times, which is why it is not forwarded as an rvalue.
    visit.template operator()<ServiceInfoMaintenanceStrategy>();
    visit.template operator()<SerialNumberRequestStrategy>();
    visit.template operator()<FirmwareUploadStrategy>();
    visit.template operator()<FileTransferStrategy>();
    visit.template operator()<DeviceMaintenanceStrategy>();
    visit.template operator()<MonitorModeStrategy>();
    visit.template operator()<FirmwareVersionRequestStrategy>();
    visit.template operator()<IsBluetoothVersionRequestStrategy>();
}

// The one of the eight interfaces that `Strategy` implements (a complete strategy class).
template <class Strategy>
struct InterfaceOfStrategy {
private:
    // Tries the interfaces from left to right and drops the first one at each step until one is a
    // base of the strategy.
    template <class First, class... Rest>
    static auto find() {
        if constexpr (std::is_base_of_v<First, Strategy>) {
            // Earlier interfaces have already been ruled out, so checking those that remain is
            // enough to prove there is a single match.
            static_assert((!std::is_base_of_v<Rest, Strategy> && ...),
                          "a strategy implements exactly one strategy interface");
            // Only the return type matters, since the function is used inside decltype alone. A
            // pointer is returned because an abstract interface cannot be returned by value.
            return static_cast<First*>(nullptr);
        } else {
            // Stops the search at the last interface with a readable message.
            static_assert(sizeof...(Rest) > 0, "not a strategy class");
            return find<Rest...>();
        }
    }

public:
    using type = std::remove_pointer_t<
        decltype(find<ServiceInfoMaintenanceStrategy, SerialNumberRequestStrategy,
                      FirmwareUploadStrategy, FileTransferStrategy, DeviceMaintenanceStrategy,
                      MonitorModeStrategy, FirmwareVersionRequestStrategy,
                      IsBluetoothVersionRequestStrategy>())>;
};

// An interface passed in itself yields the same interface, because std::is_base_of counts a class
// as its own base.
template <class Strategy>
using InterfaceOf = typename InterfaceOfStrategy<Strategy>::type;

}  // namespace ZoDor
