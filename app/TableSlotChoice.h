#pragma once

#include <cstdint>
#include <string_view>

namespace ZoDor {
class BrailleTablesNames;
}

// Where a braille table goes on a display whose slot names are `names`: a slot that already
// holds a table of the same name (exact case) is only activated; otherwise the table is sent
// to the lowest free slot and activated there; when all nine slots hold tables nothing is
// sent. The updater's worker and kestrix tables install follow this one rule.
struct TableSlotChoice {
    enum class Action { ActivateOnly, SendAndActivate, NoFreeSlot };

    Action action = Action::NoFreeSlot;
    std::uint8_t slot = 0;  // 1 to 9; 0 with NoFreeSlot
};

TableSlotChoice chooseTableSlot(const ZoDor::BrailleTablesNames& names,
                                std::wstring_view tableName);
