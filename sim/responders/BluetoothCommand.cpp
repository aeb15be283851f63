/*
 * Answers the Bluetooth variant query from the display's `bluetooth` flag in a single handler,
 * which keeps no state of its own and changes none.
 */
#include "sim/responders/BluetoothCommand.h"

#include <array>

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kCommand = 0xC1;
constexpr std::size_t kDataLength = 11;
// Frame byte 11 is data byte 7 (the frame has 4 bytes before the data).
constexpr std::size_t kVariantIndex = 11 - frame::kOverhead;
constexpr std::uint8_t kBluetoothBit = 0x01;
}  // namespace

bool BluetoothCommand::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                              DisplayContext& context) {
    if (command != kCommand) {
        return false;
    }
    // A query with data still belongs to this handler, so it is reported as taken but gets no
    // answer.
    if (!data.empty()) {
        return true;
    }
    const DisplayState& state = context.state();
    std::array<std::uint8_t, kDataLength> info{};
    if (state.bluetooth) {
        info[kVariantIndex] = kBluetoothBit;
    }
    context.answer(request::kBluetooth, extendedFrame(state.deviceType, kCommand, info));
    return true;
}

}  // namespace kxsim
