/*
 * Reads the INFO mode of the normal firmware: 0xAE enters it, and the first letter after that
 * picks the serial number query or the EPROM switch, if the model has it. A wrong byte leaves the
 * mode at once and is not taken. The shared eprom.active flag divides 0xAE between this responder
 * and EpromLoaderResponder, so they do not both answer it.
 */
#include "sim/responders/InfoModeResponder.h"

#include <array>
#include <string_view>
#include <vector>

#include "sim/model/RequestKind.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kEnter = 0xAE;
constexpr std::uint8_t kEntered = 0x4F;                                               // "O"
constexpr std::array<std::uint8_t, 6> kQuery = {0x49, 0x4E, 0x46, 0x4F, 0x20, 0x4E};  // "INFO N"
constexpr std::array<std::uint8_t, 5> kReply = {0x49, 0x4E, 0x46, 0x4F, 0x49};        // "INFOI"
constexpr std::size_t kBlockLength = 40;
constexpr std::string_view kEpromSwitch = "EPROMUmschaltung ";
}  // namespace

void InfoModeResponder::reset() {
    inInfoMode_ = false;
    command_ = Command::None;
    matched_ = 0;
}

bool InfoModeResponder::offer(std::uint8_t byte, DisplayContext& context) {
    if (context.state().eprom.active) {
        reset();
        return false;
    }
    if (!inInfoMode_) {
        if (byte != kEnter) {
            return false;
        }
        context.answer(request::kInfoMode, {kEntered});
        inInfoMode_ = true;
        command_ = Command::None;
        matched_ = 0;
        return true;
    }
    // Picking the command does not use up the byte: it goes on to the handler below, which
    // compares it at index 0.
    if (command_ == Command::None) {
        if (serialQuery_ && byte == kQuery[0]) {
            command_ = Command::SerialQuery;
        } else if (epromSwitch_ && byte == static_cast<std::uint8_t>(kEpromSwitch[0])) {
            command_ = Command::EpromSwitch;
        } else {
            reset();
            return false;
        }
    }
    return command_ == Command::SerialQuery ? offerSerialQuery(byte, context)
                                            : offerEpromSwitch(byte, context);
}

bool InfoModeResponder::offerSerialQuery(std::uint8_t byte, DisplayContext& context) {
    if (byte != kQuery[matched_]) {
        reset();
        return false;
    }
    if (++matched_ < kQuery.size()) {
        return true;
    }
    std::vector<std::uint8_t> answer(kReply.begin(), kReply.end());
    std::vector<std::uint8_t> block(kBlockLength, 0);
    const std::string& serial = context.state().serialNumber;
    // The block keeps its 40 bytes whatever the serial number: "12345" is followed by 35 zeros,
    // and a longer one is cut at 40. With "INFOI" the answer has 45 bytes.
    for (std::size_t i = 0; i < serial.size() && i < kBlockLength; ++i) {
        block[i] = static_cast<std::uint8_t>(serial[i]);
    }
    answer.insert(answer.end(), block.begin(), block.end());
    context.answer(request::kInfoQuery, std::move(answer));
    reset();
    return true;
}

bool InfoModeResponder::offerEpromSwitch(std::uint8_t byte, DisplayContext& context) {
    if (byte != static_cast<std::uint8_t>(kEpromSwitch[matched_])) {
        reset();
        return false;
    }
    // The 16 letters are echoed one by one; the closing blank is the last match and gets no echo.
    if (++matched_ < kEpromSwitch.size()) {
        context.answer(request::kEpromSwitch, {byte});
        return true;
    }
    EpromLoaderState& eprom = context.state().eprom;
    // Hands the line over: from the next byte on this responder declines and the loader listens,
    // starting from bank 0 with no upload open.
    eprom.active = true;
    eprom.bank = 0;
    eprom.uploading = false;
    eprom.base = 0;
    reset();
    return true;
}

}  // namespace kxsim
