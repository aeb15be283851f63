#pragma once

#include "sim/responders/Responder.h"

namespace kxsim {

// The Vellix command pairs 0x05, command. Now: 0x05 0x05 -> the 8-byte serial number (a
// shorter stored serial is padded with blanks, a longer one cut); 0x05 0x07 -> 0x06 and the
// monitor stream (the shown line at once, then each change), which any other command ends.
class VellixResponder final : public Responder {
public:
    std::string_view name() const override { return "Vellix"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return awaitingCommand_; }
    void reset() override { awaitingCommand_ = false; }

private:
    bool awaitingCommand_ = false;
};

}  // namespace kxsim
