// The rule by which the updater and kestrix tables install choose a braille table's slot.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/TableSlotChoice.h"
#include "devicelib/transfer/BrailleTablesNames.h"

namespace {

using Action = TableSlotChoice::Action;

// Each case starts from a fresh set of names and checks both the action and the slot. A matching
// name is expected to win even when no slot is free: in the last case "table9" gives ActivateOnly
// with slot 9. Matching is exact, so "German" does not count as "german".
TEST(TableSlotChoiceTest, SameNameIsActivatedElseFirstFreeSlotElseNone) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::wstring>> slots;
        std::wstring table;
        Action action;
        std::uint8_t slot;
    };
    std::vector<std::pair<std::uint8_t, std::wstring>> full;
    // Valid slots run from 1 to 9. With all nine taken, a table of another name is expected to
    // give NoFreeSlot with slot 0.
    for (std::uint8_t slot = 1; slot <= 9; ++slot) {
        full.emplace_back(slot, L"table" + std::to_wstring(slot));
    }
    const std::vector<Case> cases = {
        {"no tables", {}, L"german", Action::SendAndActivate, 1},
        {"same name", {{1, L"english"}, {4, L"german"}}, L"german", Action::ActivateOnly, 4},
        {"name in two slots", {{6, L"german"}, {2, L"german"}}, L"german", Action::ActivateOnly, 2},
        {"case differs", {{1, L"German"}}, L"german", Action::SendAndActivate, 2},
        {"gap", {{1, L"a"}, {2, L"b"}, {4, L"d"}}, L"german", Action::SendAndActivate, 3},
        {"empty name is free", {{1, L"a"}, {2, L""}}, L"german", Action::SendAndActivate, 2},
        {"full", full, L"german", Action::NoFreeSlot, 0},
        {"full with the same name", full, L"table9", Action::ActivateOnly, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoDor::BrailleTablesNames names;
        // The case that writes slot 6 before slot 2 expects 2, so the lowest matching slot counts,
        // not the first one written.
        for (const auto& [slot, name] : c.slots) {
            names.setName(slot, name);
        }
        const TableSlotChoice choice = chooseTableSlot(names, c.table);
        EXPECT_EQ(choice.action, c.action);
        EXPECT_EQ(choice.slot, c.slot);
    }
}

}  // namespace
