/*
 * Serves the table and mass storage commands of the maintenance protocol, as far as the display's
 * model and protocol version offer them. A command byte is answered at once, and step_ then waits
 * for what the PC still owes: an acknowledgement and a sync byte, or a slot number and a sync byte
 * for the activation. Tables, active slot and lock live in the shared MaintenanceState, so reset()
 * does not undo a command.
 */
#include "sim/responders/MaintenanceCommandResponder.h"

#include <vector>

#include "sim/model/MaintenanceProtocol.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/FileFrames.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kGetUsedTables = 0x0F;
constexpr std::uint8_t kActivateTable = 0x44;
constexpr std::uint8_t kGetTableNames = 0x45;
constexpr std::uint8_t kQueryMassStorage = 0x70;
constexpr std::uint8_t kLockMassStorage = 0x71;
constexpr std::uint8_t kReleaseMassStorage = 0x72;
constexpr std::uint8_t kActive = 0;
constexpr std::uint8_t kLocked = 1;
constexpr std::size_t kMaxNameBytes = 255;

// Builds the answer with one entry per slot, in slot order: a length byte and the name. An empty
// slot still sends length 0, because the PC can tell slots apart by position alone.
std::vector<std::uint8_t> tableNames(const MaintenanceState& m) {
    std::vector<std::uint8_t> entries;
    for (const auto& table : m.tables) {
        if (!table) {
            entries.push_back(0);
            continue;
        }
        // The length has one byte, so longer names are cut at 255 bytes.
        const std::size_t n = std::min(table->name.size(), kMaxNameBytes);
        entries.push_back(static_cast<std::uint8_t>(n));
        entries.insert(entries.end(), table->name.begin(),
                       table->name.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // The total length goes low byte first, unlike the sizes in the file listing: 300 bytes of
    // entries (0x012C) are sent as 0x2C 0x01.
    std::vector<std::uint8_t> answer = {files::kAck, kGetTableNames,
                                        static_cast<std::uint8_t>(entries.size() & 0xFF),
                                        static_cast<std::uint8_t>(entries.size() >> 8)};
    answer.insert(answer.end(), entries.begin(), entries.end());
    return answer;
}

}  // namespace

void MaintenanceCommandResponder::reset() {
    step_ = Step::Idle;
    slot_ = 0;
}

bool MaintenanceCommandResponder::offer(std::uint8_t byte, DisplayContext& context) {
    switch (step_) {
        case Step::Idle:
            return command(byte, context);
        case Step::Slot:
            // Any value is taken as the slot number, even one that is a command byte elsewhere;
            // activate() judges it once the end byte is there.
            slot_ = byte;
            step_ = Step::SlotEnd;
            return true;
        case Step::SlotEnd:
            // The exchange is over whether activate() accepts or refuses, so the next byte is read
            // as a command.
            step_ = Step::Idle;
            activate(byte, context);
            return true;
        case Step::Ack:
            if (byte == files::kAck) {
                step_ = Step::AckSync;
                return true;
            }
            break;
        case Step::AckSync:
            if (byte == files::kSync) {
                step_ = Step::Idle;
                return true;
            }
            break;
    }
    // A byte other than the expected acknowledgement ends the wait and is reported as not taken;
    // the command already carried out stays in effect.
    step_ = Step::Idle;
    return false;
}

// Starts an exchange and sets the step that finishes it. A command the display does not offer
// returns false without an answer and leaves the step at Idle.
bool MaintenanceCommandResponder::command(std::uint8_t byte, DisplayContext& context) {
    DisplayState& state = context.state();
    // Looked up for each command, so a change of device type or protocol version in the state
    // counts from the next one.
    const MaintenanceTraits traits =
        maintenanceOf(ModelTable::lookup(state.deviceType).families, state.protocolVersion);
    MaintenanceState& m = state.maintenance;
    switch (byte) {
        case kGetUsedTables:
            if (!traits.usedTables) {
                return false;
            }
            context.answer(request::kUsedTables,
                           {files::kAck, byte, static_cast<std::uint8_t>(m.usedSlots()),
                            m.activeTable, files::kSync});
            step_ = Step::Ack;
            return true;
        case kActivateTable:
            if (!traits.tableNames) {
                return false;
            }
            context.answer(request::kActivateTable, {files::kAck, byte});
            step_ = Step::Slot;
            return true;
        case kGetTableNames:
            if (!traits.tableNames) {
                return false;
            }
            context.answer(request::kTableNames, tableNames(m));
            step_ = Step::Ack;
            return true;
        case kQueryMassStorage:
            if (!traits.massStorage) {
                return false;
            }
            context.answer(
                request::kMassStorage,
                {files::kAck, byte, m.massStorageLocked ? kLocked : kActive, files::kSync});
            step_ = Step::Ack;
            return true;
        case kLockMassStorage:
        case kReleaseMassStorage:
            if (!traits.massStorage) {
                return false;
            }
            // The lock changes before the answer and does not depend on the PC's acknowledgement.
            m.massStorageLocked = byte == kLockMassStorage;
            context.answer(request::kMassStorage, {files::kAck, byte, files::kSync});
            step_ = Step::Ack;
            return true;
        default:
            return false;
    }
}

// Checks the frame before the slot, so a wrong end byte gives the frame error even if the slot is
// empty too. Both refusals leave activeTable as it was.
void MaintenanceCommandResponder::activate(std::uint8_t endByte, DisplayContext& context) {
    namespace e = files::error;
    MaintenanceState& m = context.state().maintenance;
    if (endByte != files::kSync) {
        context.answer(request::kActivateTable, {files::kNak, e::kPageFrameError});
        return;
    }
    // Slot 0 is accepted without a stored table. For the others the range test must come first, as
    // it keeps slot() from being called with a number above kSlots.
    const bool present =
        slot_ == 0 || (slot_ <= MaintenanceState::kSlots && m.slot(slot_).has_value());
    if (!present) {
        context.answer(request::kActivateTable, {files::kNak, e::kFileNotFound});
        return;
    }
    m.activeTable = slot_;
    context.answer(request::kActivateTable, {files::kAck, files::kSync});
}

}  // namespace kxsim
