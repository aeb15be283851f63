/*
 * Switches the device to the braille table of a slot and reads the names of the tables it holds.
 * Both operations clear the port before their command, so that old input is not taken for the
 * answer. The names arrive as a length and a block of that size, which is read whole, then split
 * into slot entries, and acknowledged only when the split succeeded.
 */
#include "devicelib/transfer/BrailleSystemVersion428MaintenanceStrategy.h"

#include <array>
#include <string_view>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/MaintenanceServiceCodes.h"

namespace ZoDor {
namespace {

using Strategy = BrailleSystemVersion428MaintenanceStrategy;

// One readBuffer into a zeroed buffer; only the bytes that arrived are kept.
std::vector<std::uint8_t> readUpTo(SerialPort& port, std::size_t count) {
    std::vector<std::uint8_t> bytes(count, 0);
    if (count == 0) {
        return bytes;
    }
    const std::uint32_t received =
        port.readBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The vector can only shrink here, so callers detect a short read by comparing its size with
    // the count they asked for.
    bytes.resize(std::min<std::size_t>(received, count));
    return bytes;
}

// The nine entries of a names answer; nothing when one runs past the answer's end.
bool parseNames(std::span<const std::uint8_t> answer, BrailleTablesNames& names) {
    // Each entry moves the offset past its length byte and its name. For example, an answer
    // starting 2, 'A', 'B', 0 gives slot 1 the name "AB", leaves slot 2 without an entry and
    // continues at offset 4 for slot 3.
    std::size_t offset = 0;
    for (std::uint8_t slot = BrailleTablesNames::kFirstSlot; slot <= BrailleTablesNames::kLastSlot;
         ++slot) {
        // Free slots still need their zero byte, so an answer that ends before the ninth entry is
        // refused, as is an empty one.
        if (offset >= answer.size()) {
            return false;
        }
        const std::size_t length = answer[offset++];
        if (length == 0) {
            continue;
        }
        // The offset already stands behind the length byte and is at most the answer's size, so
        // the subtraction cannot wrap below zero.
        if (length > answer.size() - offset) {
            return false;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(answer.data() + offset), length);
        names.setName(slot, fromAnsi(bytes));
        offset += length;
    }
    return true;
}

}  // namespace

void Strategy::activateBrailleTable(SerialPort& port, std::uint8_t slot) {
    static const std::wstring prefix = singleColonPrefix(kClassName, L"activateBrailleTable");
    if (slot > kLastSlot) {
        raise<InvalidArgumentException>({prefix, kSlotOutOfRangeText});
    }
    port.clearBuffers();
    writeCommand(port, kActivateTable, prefix);
    const std::array<std::uint8_t, 2> request = {slot, BrailleSystemFrame::kSync};
    port.writeBuffer(request.data(), request.size());
    confirm(port, BrailleSystemFrame::kSync, prefix);
    // The wait comes after the device confirmed the request and blocks the calling thread, so a
    // caller's next command does not reach a device that is still busy with the switch.
    currentClock().sleep(kActivateWaitMs);
}

void Strategy::getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) {
    static const std::wstring prefix = singleColonPrefix(kClassName, L"getBrailleTablesNames");
    port.clearBuffers();
    writeCommand(port, kGetTableNames, prefix);
    const std::vector<std::uint8_t> length = readUpTo(port, 2);
    if (length.size() < 2) {
        raise<ErrorInProtocolException>({prefix, kNoLengthText});
    }
    // Low byte first: 0x2C, 0x01 gives 0x2C | 0x100 = 300. Two bytes limit the block to 65535
    // bytes.
    const std::size_t count = length[0] | (std::size_t{length[1]} << 8);
    const std::vector<std::uint8_t> answer = readUpTo(port, count);
    if (answer.size() < count) {
        raise<ErrorInProtocolException>({prefix, kNamesText});
    }
    // The old names are dropped only once the whole block is there, so a short read leaves them
    // untouched. Parsing writes straight into the caller's object, so a failure there needs the
    // second clear to remove the slots already filled.
    names.clear();
    if (!parseNames(answer, names)) {
        names.clear();
        raise<ErrorInProtocolException>({prefix, kNamesText});
    }
    BrailleSystemFrame::acknowledge(port, BrailleSystemFrame::kSync);
}

bool Strategy::isServiceSupported(int code) const {
    return BrailleSystemVersion20010MaintenanceStrategy::isServiceSupported(code) ||
           maintenance_service::contains(maintenance_service::kAddedBy428, code);
}

std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    return std::make_unique<BrailleSystemVersion428MaintenanceStrategy>();
}

}  // namespace ZoDor
