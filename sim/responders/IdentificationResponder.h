#pragma once

#include "sim/responders/Responder.h"

namespace kxsim {

// 0xFF -> 0xFE, device-type code. Every display answers it, in any state: it is also how the
// PC leaves the INFO mode, and its answer there is discarded by the PC.
class IdentificationResponder final : public Responder {
public:
    std::string_view name() const override { return "identification"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return false; }
    void reset() override {}
};

}  // namespace kxsim
