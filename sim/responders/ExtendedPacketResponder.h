#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/responders/ExtendedCommandSet.h"
#include "sim/responders/Responder.h"

namespace kxsim {

// Reads extended packets (0x79, code, L, command, data, 0x16) and hands complete ones to its
// command sets. A packet for another device-type code, with L = 0 or without its end byte is
// dropped unanswered, and the byte that broke it is offered afresh; a well-framed packet whose
// command no set knows is ignored. A packet that stops for more than 500 ms is given up.
class ExtendedPacketResponder final : public Responder {
public:
    explicit ExtendedPacketResponder(std::vector<std::unique_ptr<ExtendedCommandSet>> sets);

    std::string_view name() const override { return "extended packets"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return step_ != Step::Idle; }
    void reset() override;
    std::optional<std::uint32_t> interByteTimeoutMs() const override { return 500; }

    // Well-framed packets whose command no set took, since construction (for tests).
    unsigned unknownCommands() const { return unknownCommands_; }

private:
    enum class Step { Idle, Code, Length, Body, End };

    std::vector<std::unique_ptr<ExtendedCommandSet>> sets_;
    Step step_ = Step::Idle;
    std::size_t length_ = 0;
    std::vector<std::uint8_t> body_;  // command byte and data
    unsigned unknownCommands_ = 0;
};

}  // namespace kxsim
