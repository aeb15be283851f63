/*
 * Runs a dbus-daemon as a child process, reads the address it prints through a pipe and puts that
 * address in DBUS_SESSION_BUS_ADDRESS. The constructor sets the variable only after a full address
 * line has arrived, and throws when none comes. The destructor goes backwards, environment first
 * and daemon second. The second class starts nothing: it points the same variable at a socket path
 * that does not exist.
 */
#include "tests/support/PrivateSessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace kxtest {
namespace {

constexpr int kStartTimeoutMs = 10000;

// The first line the daemon prints: its address.
std::string readAddress(int fd) {
    std::string text;
    // One deadline covers the whole line, so an address that arrives in pieces does not get a
    // fresh ten seconds for each piece.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the time left decides whether to
        // give up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return {};
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = ::getpid();
    daemon_ = ::fork();
    if (daemon_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. A changed parent pid means
        // it was gone before that, so the child leaves by itself.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(out[1], STDOUT_FILENO);
        // Its start-up complaints (fd limits in containers) are noise; a daemon that does not
        // start shows as a missing address.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--print-address", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (daemon_ < 0) {
        ::close(out[0]);
        throw std::runtime_error("fork failed");
    }
    // The parent's write end must be closed by now: only then does a daemon that exits early show
    // as end of file instead of using up the timeout.
    address_ = readAddress(out[0]);
    ::close(out[0]);
    if (address_.empty()) {
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
        throw std::runtime_error("dbus-daemon did not start (is Debian's dbus package installed?)");
    }
    environment_ =
        std::make_unique<ScopedEnvironmentVariable>("DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateSessionBus::~PrivateSessionBus() {
    environment_.reset();
    ::kill(daemon_, SIGTERM);
    while (::waitpid(daemon_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

NoSessionBus::NoSessionBus()
    : address_("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/kestrix-no-bus")) {}

}  // namespace kxtest
