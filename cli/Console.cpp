/*
 * Writes the result to one descriptor and messages, status and questions to another, with
 * unbuffered write calls. One mutex guards the status text, its flags and the remembered output
 * error, so lines from several threads do not mix. writeAll() and the functions ending in Locked
 * take no lock themselves and expect the caller to hold it. A message erases the status, is
 * written, and then has the status drawn again from status_, which keeps the text meanwhile.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/ToolFailure.h"

namespace kestrix {
namespace {

constexpr std::string_view kPrefix = "kestrix: ";
constexpr int kDefaultColumns = 80;
// Erases the line the cursor is on, and the one above it.
constexpr std::string_view kEraseLine = "\r\x1b[K";
constexpr std::string_view kEraseLineAbove = "\x1b[A\r\x1b[K";

}  // namespace

Console::Console() : Console(STDOUT_FILENO, STDERR_FILENO, ::isatty(STDERR_FILENO) == 1) {}

Console::Console(int out, int err, bool statusLine)
    : out_(out), err_(err), statusLine_(statusLine) {}

Console::~Console() { clearStatus(); }

bool Console::outputIsTerminal() const { return ::isatty(out_) == 1; }

int Console::statusColumns() const {
    winsize size{};
    // A terminal may report a width of 0, which counts as unknown.
    if (::ioctl(err_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

bool Console::writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of 0 bytes sets no errno; out() stores errno as the failure, so it needs
                // a nonzero code here.
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Console::out(std::string_view text) {
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first errno sticks, so writing stops for good. It is copied to `error` so that the
        // throw happens after the lock is released.
        if (outputError_ == 0 && !writeAll(out_, text)) {
            outputError_ = errno;
        }
        error = outputError_;
    }
    if (error != 0) {
        throw ToolFailure(Cause::OutputFailed,
                          std::string("cannot write the output: ") + std::strerror(error));
    }
}

void Console::outAroundStatus(std::string_view text) {
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erasing resets statusShown_, so its value is saved first.
        const bool redraw = statusShown_;
        eraseStatusLocked();
        if (outputError_ == 0 && !writeAll(out_, text)) {
            outputError_ = errno;
        }
        error = outputError_;
        if (redraw) {
            drawStatusLocked();
        }
    }
    if (error != 0) {
        throw ToolFailure(Cause::OutputFailed,
                          std::string("cannot write the output: ") + std::strerror(error));
    }
}

void Console::error(std::string_view message) { writeErrorLine(message); }

void Console::warning(std::string_view message) {
    writeErrorLine("warning: " + std::string(message));
}

void Console::note(std::string_view message) {
    if (verbose_) {
        writeErrorLine(message);
    }
}

void Console::tell(std::string_view message) { writeErrorLine(message); }

void Console::writeErrorLine(std::string_view line) {
    std::string text(kPrefix);
    text += line;
    text += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    eraseStatusLocked();
    writeAll(err_, text);  // nothing is left to tell about a failing standard error
    drawStatusLocked();
}

void Console::status(std::string_view text) {
    if (!statusLine_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (statusShown_ && status_ == text) {
        return;
    }
    // Erase before storing the new text: the erase measures the old status_ to know how much to
    // remove.
    eraseStatusLocked();
    status_ = text;
    drawStatusLocked();
}

void Console::clearStatus() {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseStatusLocked();
    status_.clear();
}

void Console::prompt(std::string_view question) {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseStatusLocked();
    // While this is set, notes from other threads do not draw the status behind the question;
    // status_ is kept for endPrompt().
    promptOpen_ = true;
    writeAll(err_, question);
}

void Console::endPrompt() {
    std::lock_guard<std::mutex> lock(mutex_);
    promptOpen_ = false;
    drawStatusLocked();
}

void Console::eraseStatusLocked() {
    if (!statusShown_) {
        return;
    }
    // A single line is overwritten with as many spaces as status_ has bytes. A block with 2 line
    // ends covers 3 rows: the cursor's row is cleared, then the cursor moves up and clears twice,
    // ending on the top row.
    const auto lines = std::count(status_.begin(), status_.end(), '\n');
    if (lines == 0) {
        writeAll(err_, "\r" + std::string(status_.size(), ' ') + "\r");
    } else {
        std::string erase(kEraseLine);
        for (std::ptrdiff_t i = 0; i < lines; ++i) {
            erase += kEraseLineAbove;
        }
        writeAll(err_, erase);
    }
    statusShown_ = false;
}

void Console::drawStatusLocked() {
    if (!statusLine_ || status_.empty() || statusShown_ || promptOpen_) {
        return;
    }
    writeAll(err_, status_);
    statusShown_ = true;
}

}  // namespace kestrix
