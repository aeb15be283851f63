#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/support/ScopedEnvironmentVariable.h"

namespace kxtest {

// A D-Bus session bus of the test's own: starts "dbus-daemon --session --nofork" and points
// DBUS_SESSION_BUS_ADDRESS at it while the object lives, so that resident driver tests run from
// plain ctest and never meet the desktop's bus. Create it before the test starts threads.
class PrivateSessionBus {
public:
    PrivateSessionBus();  // throws std::runtime_error when the daemon does not start
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
    std::unique_ptr<ScopedEnvironmentVariable> environment_;
};

// No session bus at all while the object lives (the address names a socket that is not there).
class NoSessionBus {
public:
    NoSessionBus();

private:
    ScopedEnvironmentVariable address_;
};

}  // namespace kxtest
