/*
 * Reads a file's modification time and splits it into local calendar fields, returning nothing if
 * either step fails. The fraction of a second in st_mtim is not used.
 */
#include "devicelib/platform/FileTime.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

std::optional<SystemTime> lastWriteLocalTime(const std::string& path) {
    struct stat st {};
    // stat follows symlinks, so the time is that of the target file.
    if (::stat(path.c_str(), &st) != 0) {
        debugOsFailure(L"lastWriteLocalTime -- ", "stat", path, errno);
        return std::nullopt;
    }
    const std::time_t seconds = st.st_mtim.tv_sec;
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        debugNote(L"lastWriteLocalTime -- ", path, "last-write time out of range");
        return std::nullopt;
    }
    SystemTime time;
    // Undoes the offsets of std::tm: a tm_year of 124 and a tm_mon of 2 become 2024 and month 3.
    time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    time.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    time.day = static_cast<std::uint16_t>(local.tm_mday);
    time.hour = static_cast<std::uint16_t>(local.tm_hour);
    time.minute = static_cast<std::uint16_t>(local.tm_min);
    time.second = static_cast<std::uint16_t>(local.tm_sec);
    return time;
}

}  // namespace ZoDor
