#pragma once

#include "sim/responders/Responder.h"

namespace kxsim {

// 0x0C -> 0x06, 0x0C, major, minor, 0x16; then takes the PC's acknowledgement 0x06, 0x16.
// A display whose protocol version is 0 does not know the request and ignores the byte.
class ProtocolVersionResponder final : public Responder {
public:
    std::string_view name() const override { return "protocol version"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return step_ != Step::Idle; }
    void reset() override { step_ = Step::Idle; }

private:
    enum class Step { Idle, AwaitAck, AwaitSync };
    Step step_ = Step::Idle;
};

}  // namespace kxsim
