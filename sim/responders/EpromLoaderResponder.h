#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/responders/Responder.h"

namespace kxsim {

// The loader in the EPROM of the older displays, once the EPROM switch started it (see
// InfoModeResponder). Outside EPROM mode it takes no byte.
//
//   0xAE                      -> "O"; then one of:
//     "INFO "                 -> "INFOI"; then one command:
//       "O"/"U" "2"/"3" "5"/"6"  set/clear address bit 0, 1, 2 -> "o"/"u", "2"/"3", "5"/"6"
//                                (a bit the loader does not have -> "N")
//       "L"                      erase the whole flash -> "L"
//     "FLASHUmschaltung "     -> "FLASHUmschaltungF"; the new firmware starts (EPROM mode ends)
//   0xAD                      begin the upload into the bank the address bits select -> "O"
//   ":" record                an Intel HEX record (its length from its length field): written
//                             into the bank -> "O"; refused -> "N" (no upload begun, a wrong
//                             checksum or digit, a record after the end-of-file record)
//
// The end-of-file record ends the upload of the bank. 0xFF is the identification request in
// every mode (another responder answers it); it drops what the loader was reading.
class EpromLoaderResponder final : public Responder {
public:
    static constexpr std::uint8_t kRefused = 'N';

    std::string_view name() const override { return "EPROM loader"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return step_ != Step::Idle; }
    void reset() override;

private:
    enum class Step { Idle, Attention, Info, Flash, InfoCommand, Record };

    bool offerIdle(std::uint8_t byte, DisplayContext& context);
    bool offerAttention(std::uint8_t byte, DisplayContext& context);
    bool offerText(std::uint8_t byte, std::string_view text, DisplayContext& context);
    bool offerCommand(std::uint8_t byte, DisplayContext& context);
    bool offerRecord(std::uint8_t byte, DisplayContext& context);
    void acceptRecord(DisplayContext& context);

    Step step_ = Step::Idle;
    std::size_t matched_ = 0;
    std::vector<std::uint8_t> record_;
    std::size_t recordLength_ = 0;  // 0 until the length field arrived
};

}  // namespace kxsim
