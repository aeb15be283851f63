#pragma once

#include <string>

namespace ZoDor {

// Puts a finished file at its final path. Stateless; any thread.
class FilePlacement {
public:
    // Moves the file `from` to `to` (UTF-8, in one file system) without ever replacing a file
    // at `to`, also one that appears meanwhile: renameat2 with RENAME_NOREPLACE, or, on a file
    // system without it, a hard link followed by the removal of `from`. Returns 0 or an errno
    // value (EEXIST when `to` exists); on failure `from` is left as it was, and the cause goes
    // to the debug channel.
    static int moveWithoutReplacing(const std::string& from, const std::string& to);
};

}  // namespace ZoDor
