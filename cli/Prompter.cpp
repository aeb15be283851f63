#include "cli/Prompter.h"

#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "cli/Console.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"

namespace kestrix {
namespace {

// A question waits for a person: each poll is short so that the wait goes through the
// clock, and the interrupt ends it at once.
constexpr std::uint32_t kPollSliceMs = 1000;
constexpr std::wstring_view kPrefix = L"Prompter::ask -- ";

std::string lowered(std::string_view text) {
    std::string result;
    for (const char c : text) {
        result += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return result;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool isOneOf(std::string_view answer, std::initializer_list<std::string_view> words) {
    const std::string word = lowered(answer);
    for (const std::string_view w : words) {
        if (word == w) {
            return true;
        }
    }
    return false;
}

}  // namespace

Prompter::Prompter(Console& console, int inputFd, bool inputIsTerminal)
    : console_(console),
      inputFd_(inputFd),
      inputIsTerminal_(inputIsTerminal),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Prompter::Prompter(Console& console)
    : Prompter(console, STDIN_FILENO, ::isatty(STDIN_FILENO) == 1) {}

void Prompter::interrupt() {
    interrupted_ = true;
    const std::uint64_t one = 1;
    if (wake_.valid()) {
        // Nothing is lost when it fails: the flag is set and each poll slice looks at it.
        [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    }
}

bool Prompter::waitForInput() {
    for (;;) {
        if (interrupted_) {
            return false;
        }
        std::array<pollfd, 2> fds{{{inputFd_, POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
        const nfds_t count = wake_.valid() ? 2 : 1;
        const int ready = ZoDor::currentClock().poll(fds.data(), count, kPollSliceMs);
        if (ready < 0 && errno != EINTR) {
            ZoDor::debugOsFailure(kPrefix, "poll", "standard input", errno);
            return false;
        }
        if (interrupted_) {
            return false;
        }
        if (ready > 0 && fds[0].revents != 0) {
            return true;
        }
    }
}

std::optional<std::string> Prompter::readLine() {
    for (;;) {
        if (const auto end = typedAhead_.find('\n'); end != std::string::npos) {
            std::string line = typedAhead_.substr(0, end);
            typedAhead_.erase(0, end + 1);
            return line;
        }
        if (!waitForInput()) {
            return std::nullopt;
        }
        char buffer[256];
        const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            ZoDor::debugOsFailure(kPrefix, "read", "standard input", errno);
            return std::nullopt;
        }
        if (n == 0) {
            // The end of the input: a last line without its line end still counts.
            if (typedAhead_.empty()) {
                return std::nullopt;
            }
            std::string line = std::move(typedAhead_);
            typedAhead_.clear();
            return line;
        }
        typedAhead_.append(buffer, static_cast<std::size_t>(n));
        ::explicit_bzero(buffer, sizeof buffer);  // it may have held a secret
    }
}

std::optional<std::string> Prompter::ask(std::string_view question) {
    if (!inputIsTerminal_ || interrupted_) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> lock(askMutex_);
    console_.prompt(question);
    std::optional<std::string> answer = readLine();
    if (!answer) {
        console_.prompt("\n");  // Ctrl-C and Ctrl-D leave the cursor behind the question
    }
    console_.endPrompt();
    if (!answer) {
        return std::nullopt;
    }
    return trimmed(*answer);
}

std::optional<SecretText> Prompter::readSecret(std::string_view question) {
    if (interrupted_) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> lock(askMutex_);
    if (inputIsTerminal_) {
        console_.prompt(question);
    }
    std::optional<std::string> line = readLine();
    // What was typed after the line stays for the next question; the bytes that held the
    // secret do not stay behind in the buffer's spare room.
    std::string rest = typedAhead_;
    wipe(typedAhead_);
    typedAhead_ = std::move(rest);
    if (inputIsTerminal_) {
        if (!line) {
            console_.prompt("\n");
        }
        console_.endPrompt();
    }
    if (!line) {
        return std::nullopt;
    }
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    SecretText secret(*line);
    wipe(*line);
    return secret;
}

bool isYes(std::string_view answer) { return isOneOf(answer, {"y", "yes", "j", "ja"}); }

bool isNo(std::string_view answer) { return isOneOf(answer, {"n", "no", "nein"}); }

}  // namespace kestrix
