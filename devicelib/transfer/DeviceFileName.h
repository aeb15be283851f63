#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ZoDor {

// Names as they go to a display: wide text converted into the single-byte ANSI code page,
// within the byte limit of the generation's name buffer. A name ends at its first NUL, as the
// names of the library's fixed arrays do. Stateless.
class DeviceFileName {
public:
    static constexpr std::wstring_view kTooLongText = L"TargetFilename too long.";

    // What getTargetFileName checks, per generation.
    struct TargetRules {
        std::wstring_view prefix;           // of getTargetFileName
        std::size_t maxChars;               // after the leading tabs and blanks
        std::wstring_view emptySourceText;  // "SourceFileName ist empty." or "... is empty."
    };

    // The name a file `source` is stored under on the device: `target` without its leading
    // tabs and blanks (trailing ones stay), in ANSI. An empty `source` throws
    // IllegalSourceFileNameException, an empty `target` IllegalTargetFileNameException "Empty
    // target file name.", one of more than `maxChars` characters after trimming
    // IllegalTargetFileNameException "TargetFilename too long." (all after rules.prefix). The
    // source is only checked, not used.
    static std::string target(std::wstring_view source, std::wstring_view target,
                              const TargetRules& rules);

    // `name` in ANSI; more than `maxBytes` bytes throw IllegalTargetFileNameException with
    // `prefix` + "TargetFilename too long.".
    static std::string toAnsi(std::wstring_view name, std::size_t maxBytes,
                              std::wstring_view prefix);

    // `name` up to its first NUL.
    static std::wstring_view untilNul(std::wstring_view name);
};

}  // namespace ZoDor
