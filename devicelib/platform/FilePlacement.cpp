/*
 * Gives a file its final name in one atomic rename that refuses an existing target, and falls back
 * to a hard link and unlink only when the rename flag is not supported. Any other rename error is
 * returned at once.
 */
#include "devicelib/platform/FilePlacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "devicelib/platform/DebugOutput.h"

namespace ZoDor {
namespace {

constexpr std::wstring_view kPrefix = L"FilePlacement::moveWithoutReplacing -- ";

bool lacksNoReplace(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

}  // namespace

int FilePlacement::moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (!lacksNoReplace(error)) {
        debugOsFailure(kPrefix, "renameat2", to, error);
        return error;
    }
    // link also fails with EEXIST when the target exists, so the fallback keeps the same rule
    // without a separate check.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno;
        debugOsFailure(kPrefix, "link", to, error);
        return error;
    }
    if (::unlink(from.c_str()) != 0) {
        // The file is in place; only its second name is left over.
        debugOsFailure(kPrefix, "unlink", from, errno);
    }
    return 0;
}

}  // namespace ZoDor
