/*
 * Reads and writes the serial number in DisplayState. A false return is left for other commands; a
 * malformed request is taken without an answer.
 */
#include "sim/responders/SerialNumberCommands.h"

#include <algorithm>
#include <string>

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kRead = 0x41;
constexpr std::uint8_t kWrite = 0x40;
constexpr std::size_t kMaxWritten = 40;
constexpr std::size_t kMaxAnswered = 254;
}  // namespace

bool SerialNumberCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                  DisplayContext& context) {
    DisplayState& state = context.state();
    if (command == kRead) {
        if (!data.empty()) {
            return true;
        }
        const std::string& serial = state.serialNumber;
        // Longer stored values are cut to the first 254 bytes for the answer; the stored string
        // stays whole.
        std::vector<std::uint8_t> bytes(
            serial.begin(),
            serial.begin() + static_cast<std::ptrdiff_t>(std::min(serial.size(), kMaxAnswered)));
        context.answer(request::kSerialNumber, extendedFrame(state.deviceType, kRead, bytes));
        return true;
    }
    if (command == kWrite) {
        // The empty test must come first, or size() - 1 would wrap.
        if (data.empty() || data.size() - 1 > kMaxWritten) {
            return true;
        }
        unsigned sum = 0;
        for (std::uint8_t b : data) {
            sum += b;
        }
        // The sum includes the checksum: for "A1", 0x41 + 0x31 = 0x72 needs 0x8E to reach 0x100.
        if ((sum & 0xFFU) != 0) {
            return true;
        }
        state.serialNumber.assign(data.begin() + 1, data.end());
        context.answer(request::kSetSerialNumber, extendedAck(state.deviceType));
        return true;
    }
    return false;
}

}  // namespace kxsim
