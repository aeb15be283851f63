/*
 * Looks for the table's name before looking for a free slot, so a table already stored is not sent
 * again; both lookups report "none" as 0.
 */
#include "app/TableSlotChoice.h"

#include "devicelib/transfer/BrailleTablesNames.h"

TableSlotChoice chooseTableSlot(const ZoDor::BrailleTablesNames& names,
                                std::wstring_view tableName) {
    if (const std::uint8_t slot = names.slotOf(tableName); slot != 0) {
        return {TableSlotChoice::Action::ActivateOnly, slot};
    }
    if (const std::uint8_t slot = names.freeSlot(); slot != 0) {
        return {TableSlotChoice::Action::SendAndActivate, slot};
    }
    return {TableSlotChoice::Action::NoFreeSlot, 0};
}
