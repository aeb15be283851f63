/*
 * Answers 0xFF in a single step with the device-type code from the shared state, keeping no state
 * and so having nothing to reset.
 */
#include "sim/responders/IdentificationResponder.h"

#include "sim/model/RequestKind.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kRequest = 0xFF;
constexpr std::uint8_t kAnswer = 0xFE;
}  // namespace

bool IdentificationResponder::offer(std::uint8_t byte, DisplayContext& context) {
    if (byte != kRequest) {
        return false;
    }
    context.answer(request::kIdentify, {kAnswer, context.state().deviceType});
    return true;
}

}  // namespace kxsim
