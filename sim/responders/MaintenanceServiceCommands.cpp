/*
 * Serves the service commands for the Bluetooth PIN, the battery and the clock, whose values live
 * in DisplayState::maintenance. The handler first looks up the traits of the display's families
 * and protocol version: PIN and battery commands hang on one trait, the clock commands on another.
 * A false return means the command is not known to this display; true means it was taken, even
 * when its data had the wrong length and nothing was answered. Answers are extended frames
 * carrying data, or a plain acknowledgement or refusal.
 */
#include "sim/responders/MaintenanceServiceCommands.h"

#include <array>
#include <string>
#include <vector>

#include "sim/model/MaintenanceProtocol.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kBattery = 0x42;
constexpr std::uint8_t kBatteryTest = 0x43;
constexpr std::uint8_t kSetClock = 0x44;
constexpr std::uint8_t kGetClock = 0x45;
constexpr std::uint8_t kSetPin = 0x46;
constexpr std::uint8_t kGetPin = 0x47;
constexpr std::size_t kBatteryBytes = 16;
constexpr std::size_t kDateBytes = 7;

enum class BatteryStateByte : std::uint8_t { OnBattery = 0, Charging = 1, Charged = 2, Test = 3 };

// Writes two bytes, so the caller must leave room for both: 3700 becomes 0x0E 0x74.
void putHighFirst(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// The array starts zeroed, which is what keeps the reserved bytes 9 to 15 at 0; only 0 to 8 are
// filled below.
std::array<std::uint8_t, kBatteryBytes> batteryInfo(const BatteryState& b) {
    std::array<std::uint8_t, kBatteryBytes> info{};
    putHighFirst(&info[0], b.millivolts);
    putHighFirst(&info[2], b.capacityMah);
    info[4] = b.chargePercent;
    BatteryStateByte state = BatteryStateByte::OnBattery;
    // A running test outranks charging. Charged is reported only while charging is set: at 100
    // percent without it the state is still OnBattery.
    if (b.testMode) {
        state = BatteryStateByte::Test;
    } else if (b.charging) {
        state = b.chargePercent >= 100 ? BatteryStateByte::Charged : BatteryStateByte::Charging;
    }
    info[5] = static_cast<std::uint8_t>(state);
    info[6] = b.healthPercent;
    putHighFirst(&info[7], b.chargeCycles);
    return info;
}

}  // namespace

bool MaintenanceServiceCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                        DisplayContext& context) {
    DisplayState& state = context.state();
    const MaintenanceTraits traits =
        maintenanceOf(ModelTable::lookup(state.deviceType).families, state.protocolVersion);
    const bool service = traits.serviceCommands && (command == kSetPin || command == kGetPin ||
                                                    command == kBattery || command == kBatteryTest);
    const bool clock = traits.clock && (command == kSetClock || command == kGetClock);
    if (!service && !clock) {
        return false;
    }
    MaintenanceState& m = state.maintenance;
    const std::uint8_t type = state.deviceType;
    switch (command) {
        case kSetPin: {
            if (data.empty()) {
                return true;
            }
            // The checksum in data[0] is part of the sum, so a good request ends in a zero low
            // byte. For the PIN "12", 0x31 + 0x32 = 0x63, and the checksum 0x9D brings the sum to
            // 0x100.
            unsigned sum = 0;
            for (std::uint8_t b : data) {
                sum += b;
            }
            // Empty data has returned above, so size() - 1 cannot wrap. A lone checksum byte of 0
            // passes and stores an empty PIN.
            const bool accepted =
                data.size() - 1 <= MaintenanceState::kMaxPinLength && (sum & 0xFFU) == 0;
            if (accepted) {
                m.setPin(std::string(data.begin() + 1, data.end()));
            }
            context.answer(request::kSetPin, accepted ? extendedAck(type) : extendedRefusal(type));
            return true;
        }
        case kGetPin: {
            if (!data.empty()) {
                return true;
            }
            const std::vector<std::uint8_t> pin(m.bluetoothPin.begin(), m.bluetoothPin.end());
            context.answer(request::kGetPin, extendedFrame(type, kGetPin, pin));
            return true;
        }
        case kBattery:
            if (data.empty()) {
                context.answer(request::kBattery,
                               extendedFrame(type, kBattery, batteryInfo(m.battery)));
            }
            return true;
        case kBatteryTest:
            if (data.empty()) {
                // While this flag is set, the battery query reports state 3.
                m.battery.testMode = true;
                context.answer(request::kBatteryTest, extendedAck(type));
            }
            return true;
        case kSetClock: {
            if (data.size() != kDateBytes) {
                return true;
            }
            // The year arrives low byte first: 0xE8 0x07 gives 0x07E8, which is 2024. The size
            // check above keeps these indexes in range.
            const DeviceDateTime t{static_cast<std::uint16_t>(data[1] << 8 | data[0]),
                                   data[2],
                                   data[3],
                                   data[4],
                                   data[5],
                                   data[6]};
            // The one call both sets the clock and tells whether the date was accepted.
            context.answer(request::kSetClock,
                           m.clock.set(t) ? extendedAck(type) : extendedRefusal(type));
            return true;
        }
        case kGetClock: {
            if (!data.empty()) {
                return true;
            }
            const DeviceDateTime t = m.clock.now();
            // High byte first, the reverse of the set command: 2024 goes out as 0x07 0xE8.
            const std::array<std::uint8_t, kDateBytes> date = {
                static_cast<std::uint8_t>(t.year >> 8),
                static_cast<std::uint8_t>(t.year & 0xFF),
                t.month,
                t.day,
                t.hour,
                t.minute,
                t.second};
            context.answer(request::kGetClock, extendedFrame(type, kGetClock, date));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kxsim
