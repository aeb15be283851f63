#pragma once

#include <string>
#include <vector>

namespace ZoDor {

// What the file system says about the device node behind a port, and who holds it: for a
// caller that has to tell a user more than "the port cannot be opened". The library's own
// opening never depends on these.

enum class DeviceNodeState {
    Usable,            // present, and this process may read and write it
    Missing,           // no such file (a COM map entry left behind, a device unplugged)
    PermissionDenied,  // present, but this process may not open it for reading and writing
    Unreachable,       // cannot be examined for another reason (see error)
};

struct DeviceNodeFacts {
    DeviceNodeState state = DeviceNodeState::Unreachable;
    int error = 0;  // errno of the check that failed; 0 when Usable
};

// stat, then access for reading and writing with this process's effective ids.
DeviceNodeFacts inspectDeviceNode(const std::string& path);

struct DeviceNodeHolder {
    int pid = 0;
    std::string command;  // the process's command name ("" when it cannot be read)
};

// The other processes that have the node at `path` open, found through /proc/PID/fd, in
// ascending pid. Processes whose descriptors this process may not read (another user's,
// without privileges) cannot be seen; this process itself is left out. Empty when the node
// or /proc cannot be examined.
std::vector<DeviceNodeHolder> processesHoldingNode(const std::string& path);

}  // namespace ZoDor
