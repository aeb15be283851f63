/*
 * Answers the version request and then follows the PC's two-byte acknowledgement through AwaitAck
 * and AwaitSync back to Idle. A byte that breaks this order is refused, so the display can offer
 * it again as a possible new request.
 */
#include "sim/responders/ProtocolVersionResponder.h"

#include "sim/model/RequestKind.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kRequest = 0x0C;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kSync = 0x16;
}  // namespace

bool ProtocolVersionResponder::offer(std::uint8_t byte, DisplayContext& context) {
    switch (step_) {
        case Step::Idle: {
            const std::uint16_t version = context.state().protocolVersion;
            if (byte != kRequest || version == 0) {
                return false;
            }
            // The version is split high byte first: 0x0203 is sent as 0x02, 0x03 between the
            // echoed request and SYNC.
            context.answer(request::kProtocolVersion,
                           {kAck, kRequest, static_cast<std::uint8_t>(version >> 8),
                            static_cast<std::uint8_t>(version & 0xFF), kSync});
            step_ = Step::AwaitAck;
            return true;
        }
        case Step::AwaitAck:
            if (byte == kAck) {
                step_ = Step::AwaitSync;
                return true;
            }
            // Leaves the switch for the shared exit below, which returns to Idle and refuses the
            // byte.
            break;
        case Step::AwaitSync:
            if (byte == kSync) {
                step_ = Step::Idle;
                return true;
            }
            break;
    }
    // The PC did not acknowledge (it gave up on the answer): nothing is pending on our side.
    step_ = Step::Idle;
    return false;
}

}  // namespace kxsim
