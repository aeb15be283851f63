/*
 * Helpers for a serial line on Linux, working on a descriptor that the caller opens and closes.
 * They put termios settings into raw mode and apply them, save and restore the state of the line,
 * translate between baud rates and speed constants, and watch the driver's error counts and output
 * queue. Saving is meant to come before any change, since restoring puts back only what was saved.
 * Error counts are read twice, and lineErrorFlags() compares the two readings.
 */
#include "devicelib/platform/TtyLine.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "devicelib/platform/Clock.h"

namespace ZoDor {
namespace {

struct BaudSpeed {
    std::uint32_t baud;
    speed_t speed;
};

constexpr std::array kBaudSpeeds = std::to_array<BaudSpeed>({
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
});

constexpr std::uint32_t kDrainStepMs = 10;

constexpr int kModemLines = TIOCM_DTR | TIOCM_RTS;

}  // namespace

// Changes only the structure; applyTtySettings() brings it to the line. Speed, character size,
// parity and stop bits stay as the caller set them.
void makeTtyRaw(termios& settings) {
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns at once with what has arrived, possibly nothing, so waiting
    // has to happen elsewhere.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

// A refusal with EINVAL still counts as success when reading the settings back shows the compared
// flags and both speeds in place, apart from the parity bits masked out below. Other errors fail
// at once.
bool applyTtySettings(int fd, const termios& settings) {
    if (::tcsetattr(fd, TCSANOW, &settings) == 0) {
        return true;
    }
    if (errno != EINVAL) {
        return false;
    }
    const int error = errno;
    termios actual{};
    if (::tcgetattr(fd, &actual) != 0) {
        return false;
    }
    constexpr tcflag_t kParityFlags = PARENB | CMSPAR;
    const bool tookAllButParity =
        (actual.c_cflag & ~kParityFlags) == (settings.c_cflag & ~kParityFlags) &&
        actual.c_iflag == settings.c_iflag && actual.c_lflag == settings.c_lflag &&
        ::cfgetospeed(&actual) == ::cfgetospeed(&settings) &&
        ::cfgetispeed(&actual) == ::cfgetispeed(&settings);
    // Puts back the error of tcsetattr(), which the read-back may have changed, for a caller that
    // gets false.
    errno = error;
    return tookAllButParity;
}

// The two parts are saved independently; one that cannot be read stays empty, and restoring then
// skips it.
TtyLineState saveTtyLineState(int fd) {
    TtyLineState state;
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        state.settings = settings;
    }
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
        state.modemLines = lines & kModemLines;
    }
    return state;
}

bool restoreTtyLineState(int fd, const TtyLineState& state) {
    bool restored = !state.settings || applyTtySettings(fd, *state.settings);
    if (state.modemLines) {
        const int raise = *state.modemLines;
        // Saved lines that were low must be lowered explicitly: if only DTR was up, DTR is raised
        // and RTS lowered.
        const int lower = kModemLines & ~raise;
        // `restored` stands last so that the modem lines are set even when the settings failed.
        restored = (raise == 0 || ::ioctl(fd, TIOCMBIS, &raise) == 0) &&
                   (lower == 0 || ::ioctl(fd, TIOCMBIC, &lower) == 0) && restored;
    }
    return restored;
}

// Matches exactly; a rate outside the table gives nothing, not the nearest one.
std::optional<speed_t> ttySpeedOfBaud(std::uint32_t baud) {
    for (const BaudSpeed& entry : kBaudSpeeds) {
        if (entry.baud == baud) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ttyBaudOfSpeed(speed_t speed) {
    for (const BaudSpeed& entry : kBaudSpeeds) {
        if (entry.speed == speed) {
            return entry.baud;
        }
    }
    return std::nullopt;
}

std::optional<TtyErrorCounters> readTtyErrorCounters(int fd) {
    serial_icounter_struct counters{};
    if (::ioctl(fd, TIOCGICOUNT, &counters) != 0) {
        return std::nullopt;
    }
    TtyErrorCounters result;
    result.bufferOverrun = static_cast<std::uint32_t>(counters.buf_overrun);
    result.overrun = static_cast<std::uint32_t>(counters.overrun);
    result.parity = static_cast<std::uint32_t>(counters.parity);
    result.frame = static_cast<std::uint32_t>(counters.frame);
    result.breaks = static_cast<std::uint32_t>(counters.brk);
    return result;
}

// Tests for a difference, not an increase, so a counter that wrapped still counts. If parity goes
// from 3 to 5 and frame from 0 to 1, the result is 0x000C.
std::uint32_t lineErrorFlags(const TtyErrorCounters& before, const TtyErrorCounters& after) {
    std::uint32_t flags = 0;
    if (before.bufferOverrun != after.bufferOverrun) {
        flags |= 0x0001;
    }
    if (before.overrun != after.overrun) {
        flags |= 0x0002;
    }
    if (before.parity != after.parity) {
        flags |= 0x0004;
    }
    if (before.frame != after.frame) {
        flags |= 0x0008;
    }
    if (before.breaks != after.breaks) {
        flags |= 0x0010;
    }
    return flags;
}

// A failed query reads as an empty queue, which also ends waitTtyOutputDrained() instead of
// keeping it until the time-out.
std::uint32_t ttyOutputQueued(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(queued);
}

void waitTtyOutputDrained(int fd, std::uint32_t ms) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    while (ttyOutputQueued(fd) > 0) {
        // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= ms) {
            return;
        }
        // The last step is cut to the time left: 25 ms is slept as 10, 10 and 5 if each sleep
        // lasts exactly that long. The check above keeps the subtraction positive.
        clock.sleep(std::min(kDrainStepMs, ms - elapsed));
    }
}

}  // namespace ZoDor
