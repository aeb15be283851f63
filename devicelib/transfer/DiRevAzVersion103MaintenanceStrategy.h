#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/transfer/DiRevAzMaintenanceStrategy.h"

namespace ZoDor {

// The DiRevAz firmware of protocol version 1.3: the DiRevAz commands, and the lock of the
// device's mass-storage protocol (while the device is a USB drive for another computer program,
// the file protocol must wait). The three mass-storage commands are BrailleSystem command bytes,
// confirmed as there (maintenance error table), answered by a status byte (query) and a
// closing SYNC that the computer confirms; a closing SYNC that does not come is no failure.
//
// Holds the device-type code and the legacy flag, as DiRevAzMaintenanceStrategy.
// Services: those of DiRevAzMaintenanceStrategy; and 34 without the legacy flag.
class DiRevAzVersion103MaintenanceStrategy : public DiRevAzMaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"DiRevAzVersion103MaintenanceStrategy";
    // The query's messages spell the class name so.
    static constexpr std::wstring_view kQueryClassName = L"DiRevAzversion103MaintenanceStrategy";
    static constexpr std::uint8_t kQueryMassStorage = 0x70;
    static constexpr std::uint8_t kLockMassStorage = 0x71;
    static constexpr std::uint8_t kReleaseMassStorage = 0x72;
    static constexpr std::uint8_t kActiveStatus = 0;

    using DiRevAzMaintenanceStrategy::DiRevAzMaintenanceStrategy;

    // True when the device answers the status 0 (a status that does not arrive is not 0).
    bool isMassStorageProtocolActive(SerialPort& port) override;
    void lockMassStorageProtocol(SerialPort& port) override;
    void releaseMassStorageProtocol(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
