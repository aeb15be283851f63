#pragma once

#include <termios.h>

#include <atomic>

namespace ZoDor {

// Turns off the echo of the terminal on `fd` (not owned) while it lives, so that what the user
// types (a PIN) does not show, and puts the terminal's settings back when it ends. restore()
// may also be called from another thread when the process is about to end (a second Ctrl-C):
// it is idempotent and uses only tcsetattr.
//
// A descriptor that is not a terminal is left alone (off() then answers false).
class TerminalEcho {
public:
    explicit TerminalEcho(int fd);
    ~TerminalEcho() { restore(); }
    TerminalEcho(const TerminalEcho&) = delete;
    TerminalEcho& operator=(const TerminalEcho&) = delete;

    // Whether the echo was turned off.
    bool off() const { return changed_.load(); }
    void restore() noexcept;

private:
    const int fd_;
    termios saved_{};
    std::atomic<bool> changed_{false};
};

}  // namespace ZoDor
