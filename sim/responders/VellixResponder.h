#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/responders/Responder.h"
#include "sim/responders/VellixUpload.h"

namespace kxsim {

// The Vellix command pairs 0x05, command, and the uploads they start:
//
//   0x05 0x05  -> the 8-byte serial number (a shorter stored serial padded with blanks, a
//                 longer one cut); no ACK
//   0x05 0x07  -> 0x06 and the monitor stream (the shown line at once, then each change),
//                 which any other command ends
//   0x05 0x02  start of a file upload, 0x05 0x04 start of a braille-table upload: ACK, then
//              512-byte blocks, each with SYNC and answered by ACK (VellixUpload), then 0x04,
//              answered by ACK once the upload is stored
//   0x05 0x08  cancels the upload (ACK)
//   0x05 0xFF  resets the protocol state (no answer)
//   0x05 0x03  deletes the flash memory: every file and table; ACK once the erase is done
//              (DisplayState::flashEraseMs after the command)
//   0x05 0x0F  factory reset: as 0x03, and the maintenance state back to the factory's
//              (MaintenanceState), without an answer
//
// A refused block or command is answered with NAK and a Vellix error code; for the codes
// whose reply the PC sends first (an ACK, then for some 0x05 0xFF or 0x04) the display takes
// that reply quietly. A block whose 513th byte is not SYNC is a page frame error (9). Between
// blocks, 0x05 followed by 0x02, 0x04, 0x08 or 0xFF is a command, not the start of a block.
// The display's file fault strikes at its block.
class VellixResponder final : public Responder {
public:
    std::string_view name() const override { return "Vellix"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return step_ != Step::Idle || upload_.has_value(); }
    void reset() override;
    std::optional<std::uint32_t> interByteTimeoutMs() const override { return 5000; }

private:
    enum class Step { Idle, Command, Block, BlockPrefix, BlockEnd, Reply };

    bool command(std::uint8_t byte, DisplayContext& context);
    void blockComplete(std::uint8_t endByte, DisplayContext& context);
    void ack(DisplayContext& context);
    void nak(std::uint8_t code, DisplayContext& context);

    Step step_ = Step::Idle;
    std::optional<VellixUpload> upload_;
    std::array<std::uint8_t, VellixUpload::kBlockSize> block_{};
    std::size_t filled_ = 0;
    // After a NAK: the ACK and, for some codes, the bytes after it that the PC sends, still
    // to come.
    std::vector<std::uint8_t> reply_;
    std::size_t replied_ = 0;
};

}  // namespace kxsim
