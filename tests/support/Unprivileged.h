#pragma once

#include <functional>
#include <string>

namespace kxtest {

// Runs `body` in a child process without root's rights (as uid and gid 65534 when the tests
// run as root, else as the user), so that file modes count as they do for a user whose
// devices lack the udev rule. Returns what `body` returned; "exception: ..." when it threw,
// "child failed" when the child could not run it. The child inherits the test's state (the
// clock, the environment) and ends without running destructors or exit handlers.
std::string runUnprivileged(const std::function<std::string()>& body);

}  // namespace kxtest
