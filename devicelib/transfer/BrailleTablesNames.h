#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "devicelib/platform/Text.h"

namespace ZoDor {

// The names of the braille tables in a device's slots 1 to 9. A slot without a name has no
// entry or an empty name. Filled by getBrailleTablesNames (which clears it first); used by
// one thread at a time.
class BrailleTablesNames {
public:
    static constexpr std::uint8_t kFirstSlot = 1;
    static constexpr std::uint8_t kLastSlot = 9;
    static constexpr std::size_t kMaxNameChars = 259;

    BrailleTablesNames() = default;
    BrailleTablesNames(const BrailleTablesNames&) = default;
    BrailleTablesNames& operator=(const BrailleTablesNames&) = default;
    virtual ~BrailleTablesNames() = default;

    void clear() { names_.clear(); }

    // Stores `name` (cut to 259 characters) for `slot`.
    void setName(std::uint8_t slot, std::wstring_view name) {
        names_[slot] = cutText(name, kMaxNameChars);
    }

    // The name in `slot`; empty when the slot has none.
    std::wstring nameOf(std::uint8_t slot) const {
        auto found = names_.find(slot);
        return found == names_.end() ? std::wstring() : found->second;
    }

    // The lowest slot from 1 to 9 holding exactly `name` (case-sensitive); 0 when none does.
    // An empty name matches no slot.
    std::uint8_t slotOf(std::wstring_view name) const {
        for (std::uint8_t slot = kFirstSlot; slot <= kLastSlot; ++slot) {
            auto found = names_.find(slot);
            if (found != names_.end() && !found->second.empty() && found->second == name) {
                return slot;
            }
        }
        return 0;
    }

    // The lowest slot from 1 to 9 without a name; 0 when all nine hold one.
    std::uint8_t freeSlot() const {
        for (std::uint8_t slot = kFirstSlot; slot <= kLastSlot; ++slot) {
            auto found = names_.find(slot);
            if (found == names_.end() || found->second.empty()) {
                return slot;
            }
        }
        return 0;
    }

    const std::map<std::uint8_t, std::wstring>& entries() const { return names_; }

private:
    std::map<std::uint8_t, std::wstring> names_;
};

}  // namespace ZoDor
