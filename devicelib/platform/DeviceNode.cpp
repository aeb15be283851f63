/*
 * Examines a device node from outside, without opening it. inspectDeviceNode turns the errno of
 * stat, then of faccessat, into a state; processesHoldingNode walks the numeric folders of /proc
 * and compares every descriptor it can see with the node. The comparison uses device and inode
 * rather than path text, so a process that opened the node through a symlink is found too.
 */
#include "devicelib/platform/DeviceNode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

void reportFailure(const std::string& what, const std::string& path, int error) {
    debugOutput(fromUtf8("DeviceNode: " + what + " " + path + ": " + std::strerror(error)));
}

// Accepts names made of digits only, which skips /proc entries such as "self" and "meminfo". The
// bound is tested before each multiplication: 100000000 may still grow to at most 1000000009,
// which fits an int, and a further digit is refused. An empty name or "0" gives nothing.
std::optional<int> pidOf(const char* name) {
    int pid = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || pid > 100000000) {
            return std::nullopt;
        }
        pid = pid * 10 + (*c - '0');
    }
    return pid > 0 ? std::optional<int>(pid) : std::nullopt;
}

// getline drops the newline that ends comm. If the process has exited meanwhile, the read fails
// and the name stays empty.
std::string commandOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(in, command);
    return command;
}

bool holds(int pid, const struct stat& node) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr) {
        return false;  // gone, or another user's: not ours to see
    }
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat target {};
        // Flags of 0 make fstatat follow the /proc link to the open file; without following, the
        // link's own inode would be compared. A descriptor closed since readdir fails here and is
        // passed over.
        if (entry->d_name[0] == '.' || ::fstatat(::dirfd(fds), entry->d_name, &target, 0) != 0) {
            continue;
        }
        // Inode numbers are unique only within one file system, so the device must match as well.
        if (target.st_dev == node.st_dev && target.st_ino == node.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

}  // namespace

DeviceNodeFacts inspectDeviceNode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because the reporting below may change errno.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            reportFailure("stat", path, error);
        }
        return {error == ENOENT || error == ENOTDIR ? DeviceNodeState::Missing
                                                    : DeviceNodeState::Unreachable,
                error};
    }
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        reportFailure("access", path, error);
        // A node that vanishes after the stat above gives ENOENT here and so counts as
        // Unreachable, not Missing.
        return {error == EACCES || error == EPERM || error == EROFS
                    ? DeviceNodeState::PermissionDenied
                    : DeviceNodeState::Unreachable,
                error};
    }
    return {DeviceNodeState::Usable, 0};
}

std::vector<DeviceNodeHolder> processesHoldingNode(const std::string& path) {
    std::vector<DeviceNodeHolder> holders;
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        reportFailure("stat", path, errno);
        return holders;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        reportFailure("opendir", "/proc", errno);
        return holders;
    }
    const int self = static_cast<int>(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        const std::optional<int> pid = pidOf(entry->d_name);
        if (pid && *pid != self && holds(*pid, node)) {
            holders.push_back({*pid, commandOf(*pid)});
        }
    }
    ::closedir(proc);
    // readdir promises no order, so the ascending pids come from this sort.
    std::sort(holders.begin(), holders.end(),
              [](const DeviceNodeHolder& a, const DeviceNodeHolder& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace ZoDor
