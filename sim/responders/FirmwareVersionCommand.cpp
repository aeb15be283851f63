/*
 * Answers the version request from the shared DisplayState, so the mode byte follows
 * IapLoaderCommands: it is 0 after a restart into the loader.
 */
#include "sim/responders/FirmwareVersionCommand.h"

#include <array>

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kCommand = 0xC2;
}  // namespace

bool FirmwareVersionCommand::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                    DisplayContext& context) {
    if (command != kCommand) {
        return false;
    }
    // Returning true claims the malformed request, so it is neither answered nor offered to
    // another set.
    if (!data.empty()) {
        return true;
    }
    const DisplayState& state = context.state();
    const std::array<std::uint8_t, 3> version = {state.firmware.major, state.firmware.minor,
                                                 state.firmware.mode};
    context.answer(request::kFirmwareVersion, extendedFrame(state.deviceType, kCommand, version));
    return true;
}

}  // namespace kxsim
