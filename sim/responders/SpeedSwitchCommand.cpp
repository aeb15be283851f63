/*
 * Looks up the requested speed code and moves the simulated line to its rate. Whether the command
 * exists at all follows from the family and protocol version.
 */
#include "sim/responders/SpeedSwitchCommand.h"

#include "devicelib/platform/Clock.h"
#include "sim/model/FileProtocol.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kCommand = 0x0D;

struct SpeedRow {
    std::uint8_t code;
    std::uint32_t rate;
};
constexpr SpeedRow kSpeeds[] = {{0x19, 19200}, {0x57, 57600}, {0x11, 115200}};

}  // namespace

bool SpeedSwitchCommand::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                DisplayContext& context) {
    DisplayState& state = context.state();
    if (command != kCommand ||
        !traitsOf(fileProtocolOf(family_, state.protocolVersion)).speedSwitch) {
        return false;
    }
    if (data.size() != 1) {
        return true;
    }
    for (const SpeedRow& row : kSpeeds) {
        if (row.code == data[0]) {
            // Acknowledge first: the PC still listens at the old rate, so switching before this
            // would send the answer at the wrong speed.
            context.answer(request::kSpeedSwitch, extendedAck(state.deviceType));
            state.line.switchTo(row.rate, ZoDor::currentClock().tickCount());
            return true;
        }
    }
    // No row matched: the byte is taken and the rate stays.
    return true;
}

}  // namespace kxsim
