#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZoDor {

// The files of one firmware: the chosen file (for example NAME.H00) and the continuation
// files NAME.H01 to NAME.H08 that follow it, one per further flash bank, as long as each
// exists. A firmware for the IAP loader is a single file.
//
// Names are matched as the Windows file system did: a file is found under its exact name or,
// failing that, under a name in the same folder that differs only in case (fw.h01 beside
// FW.H00). Stateless; any thread.
class FirmwareFileSet {
public:
    static constexpr int kMaxContinuationFiles = 8;

    // One file of the set.
    struct Member {
        std::wstring name;  // as the loaders report it: the chosen path, or the formed name
        std::wstring path;  // the file found for it, to be opened
    };

    // The chosen path cut at its last "." (searched over the whole path): everything from that
    // dot on is removed. A path without a "." or whose only "." is its first character stays
    // whole.
    static std::wstring baseName(std::wstring_view path);

    // Continuation file `k` (1 to 8): the base name followed by ".H0" and k.
    static std::wstring continuationName(std::wstring_view baseName, int k);

    // The file that `path` names: the path itself when it exists, else the only file of the
    // same folder whose name equals it ignoring case (the first in name order when several
    // do). Folders do not count as files.
    static std::optional<std::wstring> find(std::wstring_view path);

    // The set for the chosen `path`: empty when the chosen file does not exist, else that file
    // followed by the continuation files up to the first missing one (at most 9 files).
    static std::vector<Member> members(std::wstring_view path);
};

}  // namespace ZoDor
