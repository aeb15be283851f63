#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/model/DeviceClock.h"

namespace kxsim {

// A braille table in one of the display's numbered slots.
struct BrailleTableSlot {
    std::string name;  // bytes in the display's code page, as received
    std::array<std::uint8_t, 256> patterns{};
    bool searchBackwards = false;
};

// The display's battery, as its battery-information answer reports it.
struct BatteryState {
    std::uint16_t millivolts = 3950;
    std::uint16_t capacityMah = 2600;  // design capacity
    std::uint8_t chargePercent = 80;
    bool charging = false;
    std::uint8_t healthPercent = 95;
    std::uint16_t chargeCycles = 120;
    // Started by the PC's battery-test command; runs until a factory reset.
    bool testMode = false;
};

// What the maintenance commands read and change. A default-constructed value is the display
// as it leaves the factory (and after a factory reset).
struct MaintenanceState {
    static constexpr std::uint8_t kSlots = 9;
    static constexpr std::size_t kMaxPinLength = 40;

    // Slots 1 to 9 at indices 0 to 8; an empty slot holds no table.
    std::array<std::optional<BrailleTableSlot>, kSlots> tables;
    // 0: the display's built-in table.
    std::uint8_t activeTable = 0;
    std::string bluetoothPin = "0000";  // bytes as sent; a secret, never logged
    BatteryState battery;
    DeviceClock clock;
    // The PC has locked the display's USB mass-storage protocol.
    bool massStorageLocked = false;

    std::optional<BrailleTableSlot>& slot(std::uint8_t number) { return tables.at(number - 1U); }
    unsigned usedSlots() const {
        unsigned n = 0;
        for (const auto& t : tables) {
            n += t ? 1U : 0U;
        }
        return n;
    }
    // Replaces the PIN, overwriting the old one's bytes first.
    void setPin(std::string pin) {
        bluetoothPin.assign(bluetoothPin.size(), '\0');
        bluetoothPin = std::move(pin);
    }
};

}  // namespace kxsim
