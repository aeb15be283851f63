#pragma once

#include "sim/responders/Responder.h"

namespace kxsim {

// The raw bytes of the BrailleSystem monitor: the switch 0x0B followed by 0x01 (on) or 0x00
// (off), and, while the display waits after its poll, the PC's answer "4". The stream runs
// while the switch and the monitor output (PlakonMonitorCommands) are both on.
//
// When both have come on, the display opens its stream 100 ms later (after the PC has
// cleared its input): the new protocol polls with 0xFE "7" and sends the shown line once the
// PC has answered "4"; the old protocol synchronises and sends the line at once. Switching
// off ends the stream and the output request with it. Nothing is answered to the switch.
class PlakonMonitorResponder final : public Responder {
public:
    static constexpr std::uint32_t kOpeningDelayMs = 100;

    std::string_view name() const override { return "Plakon monitor"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return awaitingSwitchState_; }
    void reset() override { awaitingSwitchState_ = false; }

    // Opens the stream when switch and output are on and it is not open yet.
    static void openStreamIfReady(DisplayContext& context);

private:
    bool awaitingSwitchState_ = false;
};

}  // namespace kxsim
