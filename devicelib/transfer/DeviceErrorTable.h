#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ZoDor {

// The error codes a BrailleSystem or DiRevAz display sends after a NAK, with the text and the
// exception each one becomes. One table of rows; the file transfer strategies read all of it,
// the maintenance strategies a copy that ends at code 26 (later codes give the text for codes
// without a description there).
//
// Immutable data; any thread.
class DeviceErrorTable {
public:
    using Thrower = void (*)(std::wstring_view prefix, std::wstring_view text);

    struct Row {
        std::uint8_t code;
        std::wstring_view text;
        Thrower raise;  // throws the row's exception with prefix + text
    };

    static constexpr std::wstring_view kNoDescription = L" No detailled description available.";

    // Codes 1 to 29 (not 25, 27, 28).
    static const DeviceErrorTable& fileTransfer();
    // Codes 1 to 26 (not 25).
    static const DeviceErrorTable& maintenance();

    // Throws the exception of `code` with `prefix` + its text; a code without a row gives
    // ErrorInProtocolException with prefix + kNoDescription.
    [[noreturn]] void raise(std::uint8_t code, std::wstring_view prefix) const;

    // The row of `code`, or null when the code has none here.
    const Row* find(std::uint8_t code) const;

    std::span<const Row> rows() const { return rows_; }

private:
    explicit DeviceErrorTable(std::span<const Row> rows) : rows_(rows) {}

    std::span<const Row> rows_;
};

}  // namespace ZoDor
