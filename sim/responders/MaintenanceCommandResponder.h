#pragma once

#include <cstdint>
#include <optional>

#include "sim/responders/Responder.h"

namespace kxsim {

// The maintenance commands that travel as BrailleSystem command bytes, each confirmed with
// ACK and the command byte, for the families and versions whose firmware knows them
// (MaintenanceProtocol.h); a command the firmware lacks is not answered, as with the file
// commands. Each answer goes out whole, ACK and command byte included:
//
//   0x0F  used tables: ACK 0x0F, the number of slots that hold a table, the active slot
//         (0: the built-in table), SYNC
//   0x44  activate: ACK 0x44; then the frame slot, SYNC: ACK SYNC once the slot is active.
//         Slot 0 is the built-in table; an empty slot or one above 9 is refused with NAK 24
//         (file not found), a frame without SYNC with NAK 18 (page frame error)
//   0x45  table names: ACK 0x45, the length L (low byte first), then for slots 1 to 9 a
//         length byte and the name (nothing for an empty slot), L bytes in all
//   0x70  mass-storage query: ACK 0x70, the status (0: the mass-storage protocol is active,
//         1: the PC has locked it), SYNC
//   0x71  lock, 0x72 release: ACK and the command, SYNC
//
// The answers that end with SYNC are confirmed by the PC with ACK SYNC, which the display
// takes quietly; anything else instead is looked at afresh.
//
// Table uploads themselves are file uploads (BrailleSystemFileResponder).
class MaintenanceCommandResponder final : public Responder {
public:
    std::string_view name() const override { return "maintenance commands"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return step_ != Step::Idle; }
    void reset() override;
    std::optional<std::uint32_t> interByteTimeoutMs() const override { return 5000; }

private:
    enum class Step { Idle, Slot, SlotEnd, Ack, AckSync };

    bool command(std::uint8_t byte, DisplayContext& context);
    void activate(std::uint8_t endByte, DisplayContext& context);

    Step step_ = Step::Idle;
    std::uint8_t slot_ = 0;
};

}  // namespace kxsim
