/*
 * Switches the monitor output on or off in the shared MonitorState. Switching on opens the stream
 * only if the raw switch byte, handled by PlakonMonitorResponder, has come on too.
 */
#include "sim/responders/PlakonMonitorCommands.h"

#include "sim/responders/PlakonMonitorResponder.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kOutputOn = 0x07;
constexpr std::uint8_t kOutputOff = 0x0A;
}  // namespace

bool PlakonMonitorCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                   DisplayContext& context) {
    if (command != kOutputOn && command != kOutputOff) {
        return false;
    }
    if (!data.empty()) {
        return true;
    }
    MonitorState& m = context.state().monitor;
    m.outputOn = command == kOutputOn;
    if (m.outputOn) {
        PlakonMonitorResponder::openStreamIfReady(context);
    } else {
        // Clearing the flag as well keeps a late "4" from being taken as a poll answer.
        m.stream = MonitorStream::Off;
        m.awaitingPollAnswer = false;
    }
    return true;
}

}  // namespace kxsim
