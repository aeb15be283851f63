#pragma once

#include <cstddef>

#include "sim/responders/Responder.h"

namespace kxsim {

// The INFO-mode serial-number query: 0xAE -> "O"; then "INFO N" -> "INFOI" and a 40-byte
// information block that begins with the serial number (zero-filled after it). The display
// is back in normal operation after the block; the PC's closing 0xFF is an ordinary
// identification request.
class InfoModeResponder final : public Responder {
public:
    std::string_view name() const override { return "INFO mode"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return inInfoMode_; }
    void reset() override;

private:
    bool inInfoMode_ = false;
    std::size_t matched_ = 0;  // bytes of "INFO N" seen so far
};

}  // namespace kxsim
