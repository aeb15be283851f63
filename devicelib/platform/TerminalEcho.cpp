#include "devicelib/platform/TerminalEcho.h"

#include <cerrno>

#include "devicelib/platform/DebugOutput.h"

namespace ZoDor {

TerminalEcho::TerminalEcho(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) {
        return;  // not a terminal: nothing to hide
    }
    termios quiet = saved_;
    // The line end typed after the PIN stays visible, so the cursor moves on as usual.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;
    if (::tcsetattr(fd_, TCSAFLUSH, &quiet) != 0) {
        debugOsFailure(L"TerminalEcho::TerminalEcho -- ", "tcsetattr", "the input terminal", errno);
        return;
    }
    changed_ = true;
}

void TerminalEcho::restore() noexcept {
    if (changed_.exchange(false)) {
        ::tcsetattr(fd_, TCSANOW, &saved_);
    }
}

}  // namespace ZoDor
