#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A braille table read from a text file: ".asc" (a title line, then one dot string per
// character code from 0 on) or ".jbt" ("c=dots" and "\number=dots" lines, ";" comments,
// "[section]" headers). A file with another extension reads as an empty table.
//
// A dot string is a run of the digits 1 to 8, each setting its dot (bit 0 = dot 1 ... bit 7
// = dot 8); the first other character ends it.
//
// The constructor reads the whole file through WinFile and passes its exceptions on.
class BrailleTable {
public:
    static constexpr std::size_t kCodes = 256;
    // A name keeps room for its terminator in the device's fixed-size name fields.
    static constexpr std::size_t kMaxNameChars = 259;

    explicit BrailleTable(std::wstring_view path);
    BrailleTable(const BrailleTable&) = default;
    BrailleTable& operator=(const BrailleTable&) = default;
    virtual ~BrailleTable() = default;

    // The file contains "{SearchBackwards}" (exact case, anywhere).
    bool searchBackwards = false;
    // The file name without folder and extension.
    std::wstring name;
    std::array<std::uint8_t, kCodes> dots{};

private:
    void readAsc(std::string_view text);
    void readJbt(std::string_view text);
};
