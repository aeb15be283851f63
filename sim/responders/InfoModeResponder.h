#pragma once

#include <cstddef>

#include "sim/responders/Responder.h"

namespace kxsim {

// The INFO mode of a display's normal firmware: 0xAE -> "O", then
//  - on the models with the INFO-mode serial-number query: "INFO N" -> "INFOI" and a 40-byte
//    information block that begins with the serial number (zero-filled after it); the display
//    is back in normal operation after the block, and the PC's closing 0xFF is an ordinary
//    identification request;
//  - on the models with an EPROM loader: "EPROMUmschaltung " -> each character of
//    "EPROMUmschaltung" echoed as it arrives; the closing blank starts the EPROM loader
//    (EpromLoaderResponder), with bank 0 selected.
// While the EPROM loader runs, this responder takes no byte.
class InfoModeResponder final : public Responder {
public:
    InfoModeResponder(bool serialQuery, bool epromSwitch)
        : serialQuery_(serialQuery), epromSwitch_(epromSwitch) {}

    std::string_view name() const override { return "INFO mode"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return inInfoMode_; }
    void reset() override;

private:
    enum class Command { None, SerialQuery, EpromSwitch };

    bool offerSerialQuery(std::uint8_t byte, DisplayContext& context);
    bool offerEpromSwitch(std::uint8_t byte, DisplayContext& context);

    const bool serialQuery_;
    const bool epromSwitch_;
    bool inInfoMode_ = false;
    Command command_ = Command::None;
    std::size_t matched_ = 0;  // bytes of the command seen so far
};

}  // namespace kxsim
