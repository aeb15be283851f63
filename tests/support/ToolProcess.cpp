/*
 * Starts a program in a child process and collects what it writes and how it ends. The constructor
 * prepares arguments, environment and channels, forks, and keeps the parent's ends as outFd_,
 * errFd_ and inputFd_, where -1 means absent or ended. The waiting methods and finish() all read
 * through readAvailable(), which appends to out_ and err_. finish() reaps the child and stores
 * result_, which later calls return and which tells the destructor that nothing is left to kill.
 */
#include "tests/support/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace kxtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

std::vector<std::string> environmentFor(const ToolProcess::Options& options) {
    // Keyed by name, so an option replaces the inherited value and the child never gets the same
    // name twice.
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            variables[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(name + "=" + value);
    }
    return result;
}

void closeQuietly(int& fd) {
    // Resetting to -1 makes a second call harmless and marks the channel as ended for the reading
    // loops.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::optional<uid_t> unprivilegedUser() {
    // Only root can switch to another user, so the effective id decides.
    if (::geteuid() == 0) {
        return kNobody;
    }
    return std::nullopt;
}

ToolProcess::ToolProcess(const std::string& program, const Options& options) {
    // Everything the child needs is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    // execve needs the null at the end. The pointers lead into the strings of `arguments`, which
    // must not change from here on.
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int childOut = -1;
    if (options.output == Output::Full) {
        childOut = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (::pipe2(outPipe, O_CLOEXEC) == 0) {
        childOut = outPipe[1];
        if (options.output == Output::ClosedPipe) {
            // outPipe[0] becomes -1, so outFd_ starts out as ended and out_ stays empty.
            closeQuietly(outPipe[0]);
        }
    }
    int childErr = -1;
    if (options.errorIsTerminal) {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
            // The master takes the place of a pipe's reading end, so the rest of the class reads a
            // terminal and a pipe alike.
            errPipe[0] = master;
            childErr = slave;
        }
    } else if (::pipe2(errPipe, O_CLOEXEC) == 0) {
        childErr = errPipe[1];
    }
    int childIn = -1;
    if (options.inputIsTerminal) {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
            inputFd_ = master;
            childIn = slave;
        }
    }
    if (!options.inputIsTerminal && options.inputText) {
        // Small enough for the pipe's buffer: written whole before the child starts.
        int inPipe[2] = {-1, -1};
        if (::pipe2(inPipe, O_CLOEXEC) == 0) {
            const ssize_t n =
                ::write(inPipe[1], options.inputText->data(), options.inputText->size());
            // With no writer left, the child meets the end of input right after the text.
            closeQuietly(inPipe[1]);
            // A partial write counts as failure, so the child never runs on truncated input.
            childIn = n == static_cast<ssize_t>(options.inputText->size()) ? inPipe[0] : -1;
            if (childIn < 0) {
                closeQuietly(inPipe[0]);
            }
        }
    }
    if (childOut < 0 || childErr < 0 ||
        ((options.inputIsTerminal || options.inputText) && childIn < 0)) {
        throw std::runtime_error("ToolProcess: cannot make the output channels");
    }

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("ToolProcess: fork: ") + std::strerror(errno));
    }
    // dup2 makes copies without close-on-exec, so of the descriptors opened above only the three
    // standard ones survive execve.
    if (pid_ == 0) {
        ::dup2(childOut, STDOUT_FILENO);
        ::dup2(childErr, STDERR_FILENO);
        ::dup2(childIn >= 0 ? childIn : ::open("/dev/null", O_RDONLY), STDIN_FILENO);
        // A fresh signal state: the test runner may block or ignore signals.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // The group changes first, because after setuid the process no longer has the right to
        // change it. A failure here shows as exit code 126, a failed execve as 127.
        if (options.user) {
            if (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0) {
                ::_exit(126);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(childOut);
    ::close(childErr);
    // The parent keeps none of the child's ends: if it still held a pipe's writing end, its own
    // reads would never see the end of output.
    if (childIn >= 0) {
        ::close(childIn);
    }
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
}

ToolProcess::~ToolProcess() {
    // Once result_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be signalled.
    if (!result_) {
        ::kill(pid_, SIGKILL);
        finish(5000);
    }
    closeQuietly(outFd_);
    closeQuietly(errFd_);
    closeQuietly(inputFd_);
}

void ToolProcess::readAvailable(int realMs) {
    // poll skips negative descriptors; when both have ended, this call is just a pause of realMs.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (::poll(fds, 2, realMs) <= 0) {
        return;
    }
    char buffer[4096];
    std::string* into[2] = {&out_, &err_};
    int* fdOf[2] = {&outFd_, &errFd_};
    for (int i = 0; i < 2; ++i) {
        // A closed channel can report POLLHUP without POLLIN; the read then returns 0 and the
        // descriptor is closed below.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(*fdOf[i], buffer, sizeof buffer);
        if (n > 0) {
            into[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            closeQuietly(*fdOf[i]);  // EIO on a pseudo-terminal whose slave has closed
        }
    }
}

// `in` is a reference to out_ or err_, which readAvailable() extends while the loop runs. Text
// captured earlier counts as found at once, and nothing is consumed, so waiting twice for the same
// text succeeds immediately.
bool ToolProcess::readFor(int realMs, const std::string& text, const std::string& in) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
    while (in.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || (outFd_ < 0 && errFd_ < 0)) {
            return false;
        }
        // Slices of at most 100 ms, so the deadline and the state of both channels are checked
        // again regularly.
        readAvailable(static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
}

bool ToolProcess::waitForOutput(std::string_view text, int realMs) {
    return readFor(realMs, std::string(text), out_);
}

bool ToolProcess::waitForError(std::string_view text, int realMs) {
    return readFor(realMs, std::string(text), err_);
}

void ToolProcess::sendSignal(int signal) { ::kill(pid_, signal); }

void ToolProcess::type(std::string_view text) {
    // A write may take only part of the text; the loop sends the remainder. Without an input
    // terminal nothing happens.
    while (!text.empty() && inputFd_ >= 0) {
        const ssize_t n = ::write(inputFd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string ToolProcess::inputTerminalShows(int realMs) {
    std::string shown;
    const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
    while (inputFd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd fd{inputFd_, POLLIN, 0};
        // Silence is the usual way out: after each piece the poll waits for all the time left, so
        // a call normally lasts the full realMs.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0 || (fd.revents & POLLIN) == 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    return shown;
}

void ToolProcess::endInput() {
    const char endOfFile = 4;  // Ctrl-D, which the terminal's line discipline turns into the end
    type(std::string_view(&endOfFile, 1));
}

ToolProcess::Result ToolProcess::finish(int realMs) {
    if (result_) {
        return *result_;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
    int status = 0;
    bool ended = false;
    while (!ended) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than an interruption also ends the
        // loop, as no later call would do better.
        ended = done == pid_ || (done < 0 && errno != EINTR);
        if (!ended) {
            // Passing the deadline does not leave the loop: the child is killed and then reaped in
            // a following round, so the result shows signal SIGKILL and exit code -1.
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
            }
            // Reading during the wait keeps a child with much output from blocking on a full pipe,
            // and also paces the loop.
            readAvailable(20);
        }
    }
    // What is left in the channels after the end.
    for (int i = 0; i < 50 && (outFd_ >= 0 || errFd_ >= 0); ++i) {
        // At most 50 rounds of up to 20 ms, about a second: a descendant that inherited the
        // channel could hold it open long after the child has ended.
        readAvailable(20);
    }
    Result result;
    result.out = out_;
    result.err = err_;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // Kept because a reaped child cannot be waited for again.
    result_ = result;
    return result;
}

ToolProcess::Result runToolProcess(const std::string& program,
                                   const ToolProcess::Options& options) {
    ToolProcess process(program, options);
    return process.finish();
}

}  // namespace kxtest
