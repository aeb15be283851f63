/*
 * Walks a HID report descriptor item by item and adds up, per report id, the bits that its Input
 * and Output items declare. Global items only change a running state, and a Main item turns the
 * state of that moment into bits, so the order of the items decides the result. After the walk,
 * the largest sum of each direction is rounded up to bytes. A structural error or an oversized
 * report ends the parse with no result instead of a partial one.
 */
#include "devicelib/platform/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace ZoDor {
namespace {

// Item types and tags of the short items that decide report sizes.
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kMainInput = 0x8;
constexpr unsigned kMainOutput = 0x9;
constexpr unsigned kGlobalReportSize = 0x7;
constexpr unsigned kGlobalReportId = 0x8;
constexpr unsigned kGlobalReportCount = 0x9;
constexpr unsigned kGlobalPush = 0xA;
constexpr unsigned kGlobalPop = 0xB;
constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kMaxPushDepth = 16;
constexpr std::uint64_t kMaxReportBytes = 0xFFFF - 1;  // leaves room for the id byte

// Values that stay in force for the following Main items until another Global item changes them.
// Push and Pop save and restore them together, the report id included.
struct GlobalState {
    std::uint64_t reportSize = 0;
    std::uint64_t reportCount = 0;
    unsigned reportId = 0;
};

struct Totals {
    std::uint64_t inputBits = 0;
    std::uint64_t outputBits = 0;
};

// 64 bits give 9 and 65 bits give 10. The cast cannot truncate: the parser holds each sum to 65534
// bytes, and the id byte brings that to 65535 at most.
std::uint16_t reportLength(std::uint64_t maxBits) {
    if (maxBits == 0) {
        return 0;
    }
    return static_cast<std::uint16_t>((maxBits + 7) / 8 + 1);
}

}  // namespace

std::optional<HidCapabilities> parseReportDescriptor(const std::uint8_t* data, std::size_t length) {
    static constexpr std::array<std::size_t, 4> kDataSize{0, 1, 2, 4};
    GlobalState state;
    std::vector<GlobalState> stack;
    std::map<unsigned, Totals> reports;  // by report id

    std::size_t pos = 0;
    while (pos < length) {
        const std::uint8_t prefix = data[pos];
        if (prefix == kLongItemPrefix) {
            // Long items carry no size information; skip them whole.
            if (pos + 3 > length) {
                return std::nullopt;
            }
            const std::size_t size = data[pos + 1];
            if (pos + 3 + size > length) {
                return std::nullopt;
            }
            pos += 3 + size;
            continue;
        }
        // Size code 3 means four data bytes, not three, hence the table.
        const std::size_t size = kDataSize[prefix & 0x3u];
        if (pos + 1 + size > length) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        // Data bytes come lowest first: 0x2C 0x01 becomes 0x012C, which is 300.
        for (std::size_t i = 0; i < size; ++i) {
            value |= static_cast<std::uint32_t>(data[pos + 1 + i]) << (8 * i);
        }
        pos += 1 + size;

        // Prefix 0x75, for example, splits into size code 1, type 1 and tag 7: a Report Size item
        // with one data byte.
        const unsigned type = (prefix >> 2) & 0x3u;
        const unsigned tag = (prefix >> 4) & 0xFu;
        if (type == kTypeGlobal) {
            switch (tag) {
                case kGlobalReportSize:
                    state.reportSize = value;
                    break;
                case kGlobalReportCount:
                    state.reportCount = value;
                    break;
                case kGlobalReportId:
                    state.reportId = value & 0xFFu;
                    break;
                case kGlobalPush:
                    if (stack.size() >= kMaxPushDepth) {
                        return std::nullopt;
                    }
                    stack.push_back(state);
                    break;
                case kGlobalPop:
                    if (stack.empty()) {
                        return std::nullopt;
                    }
                    state = stack.back();
                    stack.pop_back();
                    break;
                default:
                    break;
            }
        } else if (type == kTypeMain && (tag == kMainInput || tag == kMainOutput)) {
            // Both factors are at most 32 bits wide, so the product fits in 64 bits.
            const std::uint64_t bits = state.reportSize * state.reportCount;
            // The first use of an id creates zeroed totals; later items with that id add to them
            // even when other reports lie between.
            Totals& totals = reports[state.reportId];
            std::uint64_t& sum = tag == kMainInput ? totals.inputBits : totals.outputBits;
            // Compares with the room left instead of adding first, so a huge product cannot
            // overflow the sum. The sum never passes the limit, so the subtraction cannot wrap.
            if (bits > kMaxReportBytes * 8 - sum) {
                return std::nullopt;
            }
            sum += bits;
        }
    }

    std::uint64_t maxInput = 0;
    std::uint64_t maxOutput = 0;
    for (const auto& [id, totals] : reports) {
        maxInput = std::max(maxInput, totals.inputBits);
        maxOutput = std::max(maxOutput, totals.outputBits);
    }
    return HidCapabilities{reportLength(maxInput), reportLength(maxOutput)};
}

}  // namespace ZoDor
