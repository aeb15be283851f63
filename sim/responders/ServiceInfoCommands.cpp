/*
 * Stores and returns the one service record of the display, held as an optional in DisplayState so
 * that a record never written differs from one full of zeros. Requests of the wrong length are
 * taken silently and leave the record as it was.
 */
#include "sim/responders/ServiceInfoCommands.h"

#include <algorithm>

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kWrite = 0x30;
constexpr std::uint8_t kRead = 0x31;
constexpr std::size_t kRecordLength = 20;
constexpr std::uint8_t kRefused = 0xFE;
}  // namespace

bool ServiceInfoCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                 DisplayContext& context) {
    if (command != kWrite && command != kRead) {
        return false;
    }
    DisplayState& state = context.state();
    // With the version limit set, version 1 returns false for both commands, as if they did not
    // exist.
    if (fromVersion2_ && state.protocolVersion < 2) {
        return false;
    }
    if (command == kWrite) {
        if (data.size() != kRecordLength) {
            return true;
        }
        // The length check above guarantees that the copy fills the record exactly.
        std::array<std::uint8_t, kRecordLength> record{};
        std::copy(data.begin(), data.end(), record.begin());
        state.serviceInfo = record;
        context.answer(request::kServiceInfoWrite, extendedAck(state.deviceType));
        return true;
    }
    if (!data.empty()) {
        return true;
    }
    if (!state.serviceInfo) {
        context.answer(request::kServiceInfoRead, {kRefused, state.deviceType});
        return true;
    }
    context.answer(request::kServiceInfoRead,
                   extendedFrame(state.deviceType, kRead, *state.serviceInfo));
    return true;
}

}  // namespace kxsim
