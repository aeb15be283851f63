/*
 * Runs a callable in a forked child that has given up root, and brings its string back through a
 * pipe. The parent reads until end of file, then reaps the child and returns the text only after a
 * normal exit.
 */
#include "tests/support/Unprivileged.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace kxtest {
namespace {

constexpr uid_t kNobody = 65534;

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string runUnprivileged(const std::function<std::string()>& body) {
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0) {
        return "child failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        std::string answer = "child failed";
        // Groups change first, because a process that is no longer root may not change them.
        // Setting real, effective and saved ids leaves no saved root id to return to.
        if (::geteuid() != 0 || (::setresgid(kNobody, kNobody, kNobody) == 0 &&
                                 ::setresuid(kNobody, kNobody, kNobody) == 0)) {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("exception: ") + e.what();
            } catch (...) {
                answer = "exception";
            }
        }
        writeAll(result[1], answer);
        ::_exit(0);
    }
    ::close(result[1]);
    std::string answer;
    char buffer[256];
    // Reading comes before waitpid: with an answer larger than the pipe's buffer, the child would
    // block in write while the parent waited for it to end.
    for (;;) {
        const ssize_t n = ::read(result[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(result[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return "child failed";
    }
    return answer;
}

}  // namespace kxtest
