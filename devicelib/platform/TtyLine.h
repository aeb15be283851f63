#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace ZoDor {

// Small pieces of the Linux serial line that the COM port builds on.

// Raw 8-bit line without flow control: what the displays' protocols expect (reads return at
// once, VMIN = VTIME = 0).
void makeTtyRaw(termios& settings);

// tcsetattr at once. Some lines cannot do parity (pseudo-terminals drop PARENB, and the C
// library then reports the whole change as invalid): when everything but the parity took
// effect, the missing parity counts as absent rather than as a failure. False with errno set
// otherwise.
bool applyTtySettings(int fd, const termios& settings);

// A line's settings and its DTR and RTS as a port found them, to give them back when it is
// done; each part only when the line could tell it (pseudo-terminals have no modem lines).
struct TtyLineState {
    std::optional<termios> settings;
    std::optional<int> modemLines;  // TIOCM_DTR and TIOCM_RTS as they were
};
TtyLineState saveTtyLineState(int fd);
// Puts back what `state` holds; false with errno set when the line refused a part.
bool restoreTtyLineState(int fd, const TtyLineState& state);

// The termios speed of a baud rate (50 to 4000000 in the kernel's fixed steps); nullopt for a
// rate the kernel has no constant for.
std::optional<speed_t> ttySpeedOfBaud(std::uint32_t baud);
std::optional<std::uint32_t> ttyBaudOfSpeed(speed_t speed);

// The driver's line error counters (TIOCGICOUNT).
struct TtyErrorCounters {
    std::uint32_t bufferOverrun = 0;  // the tty's receive buffer was full
    std::uint32_t overrun = 0;        // the UART lost characters
    std::uint32_t parity = 0;
    std::uint32_t frame = 0;
    std::uint32_t breaks = 0;
};

// nullopt when the driver keeps no counters (pseudo-terminals, many USB adapters).
std::optional<TtyErrorCounters> readTtyErrorCounters(int fd);

// The errors between two readings as the COM error flags of the updater's error table:
// 0x0001 receive queue overflow, 0x0002 overrun, 0x0004 parity, 0x0008 framing, 0x0010 break.
// Counters that went backwards (a driver reset) count as changed.
std::uint32_t lineErrorFlags(const TtyErrorCounters& before, const TtyErrorCounters& after);

// The bytes written to `fd` that the line has not sent yet; 0 when the driver cannot tell.
std::uint32_t ttyOutputQueued(int fd);

// Waits on the process clock until the output queue of `fd` is empty or `ms` have passed.
// Returns at once when the driver cannot tell the queue length.
void waitTtyOutputDrained(int fd, std::uint32_t ms);

}  // namespace ZoDor
