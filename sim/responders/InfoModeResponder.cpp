#include "sim/responders/InfoModeResponder.h"

#include <array>
#include <vector>

#include "sim/model/RequestKind.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kEnter = 0xAE;
constexpr std::uint8_t kEntered = 0x4F;                                               // "O"
constexpr std::array<std::uint8_t, 6> kQuery = {0x49, 0x4E, 0x46, 0x4F, 0x20, 0x4E};  // "INFO N"
constexpr std::array<std::uint8_t, 5> kReply = {0x49, 0x4E, 0x46, 0x4F, 0x49};        // "INFOI"
constexpr std::size_t kBlockLength = 40;
}  // namespace

void InfoModeResponder::reset() {
    inInfoMode_ = false;
    matched_ = 0;
}

bool InfoModeResponder::offer(std::uint8_t byte, DisplayContext& context) {
    if (!inInfoMode_) {
        if (byte != kEnter) {
            return false;
        }
        context.answer(request::kInfoMode, {kEntered});
        inInfoMode_ = true;
        matched_ = 0;
        return true;
    }
    if (byte != kQuery[matched_]) {
        reset();
        return false;
    }
    if (++matched_ < kQuery.size()) {
        return true;
    }
    std::vector<std::uint8_t> answer(kReply.begin(), kReply.end());
    std::vector<std::uint8_t> block(kBlockLength, 0);
    const std::string& serial = context.state().serialNumber;
    for (std::size_t i = 0; i < serial.size() && i < kBlockLength; ++i) {
        block[i] = static_cast<std::uint8_t>(serial[i]);
    }
    answer.insert(answer.end(), block.begin(), block.end());
    context.answer(request::kInfoQuery, std::move(answer));
    reset();
    return true;
}

}  // namespace kxsim
