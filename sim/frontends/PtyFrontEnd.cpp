#include "sim/frontends/PtyFrontEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>
#include <system_error>
#include <vector>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/Settings.h"
#include "sim/frontends/LinePacing.h"

namespace kxsim {
namespace {

constexpr std::uint32_t kPollMs = 100;
constexpr std::uint32_t kWriteGiveUpMs = 1000;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Numbers on lines that readers leave out (a second line of a number or a device) are taken
// as well: registering under one would replace that line.
int firstFreeComNumber(const std::string& mapFile) {
    std::set<int> used;
    const ZoDor::ComPortMapCheck map = ZoDor::checkComPortMapFile(mapFile);
    for (const ZoDor::ComPortMapEntry& e : map.entries) {
        used.insert(e.number);
    }
    for (const ZoDor::ComPortMapIssue& issue : map.issues) {
        used.insert(issue.number);
    }
    int n = 1;
    while (used.count(n) != 0) {
        ++n;
    }
    return n;
}

std::uint32_t baudOfSpeed(speed_t speed) {
    struct Row {
        speed_t speed;
        std::uint32_t baud;
    };
    static constexpr Row kRows[] = {
        {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
        {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const Row& r : kRows) {
        if (r.speed == speed) {
            return r.baud;
        }
    }
    return 19200;
}

}  // namespace

PtyFrontEnd::PtyFrontEnd(SimulatedDisplay& display, const PtyOptions& options) : display_(display) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        throwErrno("posix_openpt");
    }
    char name[PATH_MAX] = {};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        const int e = errno;
        closeFd(master_);
        throw std::system_error(e, std::generic_category(), "pseudo-terminal slave");
    }
    slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    if (slaveKeeper_ < 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int e = errno;
        closeFd(slaveKeeper_);
        closeFd(master_);
        throw std::system_error(e, std::generic_category(), "pseudo-terminal set-up");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Raw from the start: an echoing line would hand the display its own answers.
    termios tio{};
    if (::tcgetattr(slaveKeeper_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B19200);
        ::tcsetattr(slaveKeeper_, TCSANOW, &tio);
    }

    mapFile_ = options.comMapFile;
    if (mapFile_.empty()) {
        mapFile_ = ZoDor::setting("com_map").value_or("");
    }
    try {
        if (!mapFile_.empty()) {
            comNumber_ = options.comNumber != 0 ? options.comNumber : firstFreeComNumber(mapFile_);
            ZoDor::registerComPort(mapFile_, comNumber_, slavePath_);
        }
        if (display_.misbehaviour().busyPort) {
            setBusy(true);
        }
        thread_ = std::thread([this] { serve(); });
    } catch (...) {
        if (comNumber_ != 0) {
            ZoDor::unregisterComPort(mapFile_, comNumber_);
        }
        setBusy(false);
        closeFd(wakeRead_);
        closeFd(wakeWrite_);
        closeFd(slaveKeeper_);
        closeFd(master_);
        throw;
    }
}

PtyFrontEnd::~PtyFrontEnd() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    const std::uint8_t wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &wake, 1);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (comNumber_ != 0) {
        try {
            ZoDor::unregisterComPort(mapFile_, comNumber_);
        } catch (const std::exception&) {
            // The map file went away or became read-only; nothing left to undo.
        }
    }
    setBusy(false);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(slaveKeeper_);
    closeFd(master_);
}

void PtyFrontEnd::setBusy(bool busy) {
    std::lock_guard lock(mutex_);
    if (busy && busyHolder_ < 0) {
        const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            throwErrno("busy port");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "busy port lock");
        }
        ::ioctl(fd, TIOCEXCL);
        busyHolder_ = fd;
    } else if (!busy && busyHolder_ >= 0) {
        // The exclusive flag belongs to the tty, not to this descriptor.
        ::ioctl(busyHolder_, TIOCNXCL);
        closeFd(busyHolder_);
    }
}

bool PtyFrontEnd::pause(std::uint32_t ms) {
    if (ms == 0) {
        return !stop_;
    }
    std::unique_lock lock(mutex_);
    return !ZoDor::currentClock().waitFor(stopChanged_, lock, ms, [this] { return stop_.load(); });
}

std::uint32_t PtyFrontEnd::lineBaud() const {
    termios tio{};
    if (::tcgetattr(slaveKeeper_, &tio) != 0) {
        return 19200;
    }
    return baudOfSpeed(::cfgetospeed(&tio));
}

bool PtyFrontEnd::writeToMaster(const std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(master_, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        // The PC does not read and the line is full: wait a while, then drop the rest, as a
        // display's bytes are lost on a line nobody listens to.
        pollfd p{master_, POLLOUT, 0};
        if (ZoDor::currentClock().poll(&p, 1, kWriteGiveUpMs) <= 0 || stop_) {
            return false;
        }
    }
    return true;
}

void PtyFrontEnd::answer(const std::uint8_t* data, std::size_t length) {
    if (display_.pacing()) {
        // The request itself took its time on the line.
        const std::uint64_t micros = length * byteTimeMicros(lineBaud());
        pacer_.received(micros);
        lineMicros_ += micros;
    }
    display_.receive({data, length});
    deliver();
}

void PtyFrontEnd::deliver() {
    const bool pacing = display_.pacing();
    const std::uint64_t byteUs = byteTimeMicros(lineBaud());
    // Each answer's delay counts from the request, not from the answer before it.
    const std::uint64_t made = LinePacer::now();
    std::uint32_t waitedMs = 0;
    for (const Delivery& d : display_.takeOutput()) {
        if (!pacing) {
            if (d.delayMs > waitedMs) {
                if (!pause(d.delayMs - waitedMs)) {
                    return;
                }
                waitedMs = d.delayMs;
            }
            if (!writeToMaster(d.bytes.data(), d.bytes.size())) {
                return;
            }
            continue;
        }
        const std::size_t count = d.bytes.size();
        const std::uint64_t start =
            pacer_.reserve(count * byteUs, made + std::uint64_t{d.delayMs} * 1000) - count * byteUs;
        lineMicros_ += count * byteUs;
        // Byte i has crossed the line at start + (i + 1) byte times. The bytes whose time has
        // come go out together, so that a wait that ended late costs one write, not several.
        std::size_t sent = 0;
        while (sent < count) {
            if (!pacer_.waitUntil(start + (sent + 1) * byteUs)) {
                return;
            }
            const std::uint64_t now = LinePacer::now();
            std::size_t due = sent + 1;
            while (due < count && start + (due + 1) * byteUs <= now) {
                ++due;
            }
            if (!writeToMaster(d.bytes.data() + sent, due - sent)) {
                return;
            }
            sent = due;
        }
    }
}

void PtyFrontEnd::serve() {
    std::vector<std::uint8_t> buffer(4096);
    while (!stop_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int rc = ZoDor::currentClock().poll(fds, 2, kPollMs);
        if (stop_) {
            break;
        }
        if (rc > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
            (fds[0].revents & POLLIN) == 0) {
            pause(kPollMs);  // not expected while the slave is kept open; never spin
            continue;
        }
        if (rc <= 0 || (fds[0].revents & POLLIN) == 0) {
            // What the display sends on its own (a monitor stream) goes out between requests.
            deliver();
            continue;
        }
        const ssize_t n = ::read(master_, buffer.data(), buffer.size());
        if (n > 0) {
            answer(buffer.data(), static_cast<std::size_t>(n));
        }
    }
}

}  // namespace kxsim
