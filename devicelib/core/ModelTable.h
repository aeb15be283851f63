#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ZoDor {

class DeviceNameSource;

// The models the library knows, by device-type code: name, number of braille cells and
// whether the model belongs to the Planova family. Immutable data; safe from any thread.
class ModelTable {
public:
    struct Entry {
        std::uint8_t code;
        std::wstring_view name;  // empty when the name comes from a DeviceNameSource
        int cells;
        bool planova;
        bool nameFromSource;
    };

    // The entry of `code`, or null for a code the table does not know.
    static const Entry* find(std::uint8_t code);
    static std::span<const Entry> entries();

    // The model name; "" for an unknown code. For the model whose name the table does not
    // hold, the name is asked of `nameSource` (null gives "").
    static std::wstring deviceName(std::uint8_t code, const DeviceNameSource* nameSource);
    // 0 for an unknown code.
    static int numberOfCells(std::uint8_t code);
    static bool isPlanova(std::uint8_t code);
};

}  // namespace ZoDor
