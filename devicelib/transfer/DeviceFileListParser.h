#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "devicelib/transfer/DeviceFileEntry.h"

namespace ZoDor {

// Reads the file and folder lists a display sends: the collected bytes of all list blocks,
// one entry after the other:
//
//   BEGIN_OF_FILE, name length n, name (n bytes, ANSI), one flags byte,
//   year (2 bytes, high first), month, day, hour, minute, second, size (high byte first)
//
// Every field is checked against the bytes that are there: an entry without BEGIN_OF_FILE,
// a name longer than the generation allows and an entry that runs past the end are
// ErrorInProtocolExceptions, and then nothing is added to the list. Stateless.
class DeviceFileListParser {
public:
    static constexpr std::wstring_view kMissingBeginText =
        L"Error while parsing fileListBuffer. Missing BEGIN_OF_FILE.";
    static constexpr std::wstring_view kEntryTooLongText =
        L"Error while parsing fileListBuffer. Entry exceeds buffer.";

    struct Layout {
        std::size_t maxNameBytes;  // 64 (BrailleSystem), 260 (DiRevAz)
        std::size_t sizeBytes;     // 4, 8
        // DiRevAz: the flags byte is the entry's flags and the full path is the directory,
        // "/" (unless the directory ends with one) and the name, cut at 260 characters.
        // BrailleSystem: the byte is ignored (flags 0) and the full path is the name.
        bool directories;
    };

    // Appends the entries of `buffer` to `list` (all or, on a failure, none).
    static void parse(std::span<const std::uint8_t> buffer, const Layout& layout,
                      std::wstring_view directory, std::wstring_view prefix, DeviceFileList& list);

    // `directory` + "/" + `name` (no "/" added after one), at most 260 characters.
    static std::wstring joinPath(std::wstring_view directory, std::wstring_view name);
};

}  // namespace ZoDor
