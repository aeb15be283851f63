/*
 * Runs a serial byte channel over a Linux tty, with COM numbers and Windows-style time-outs on
 * top. Construction maps the COM number to a device path and port kind, opens and locks the
 * device, saves the line state and then sets the line raw; closing drains the output and restores
 * that state. Transfers use a non-blocking descriptor and wait in the clock's poll until a
 * time-out that grows with the length, and a short transfer gets one more round. A busy device
 * makes the port ask the resident driver to let go, and the driver is told to resume on close or
 * on a failed setting.
 */
#include "devicelib/port/WinSerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cwchar>

#include "devicelib/core/error/PortException.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/ComPortMapEntries.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/port/ResidentDriver.h"
#include "devicelib/port/SerialPortType.h"

namespace ZoDor {
namespace {

constexpr std::wstring_view kQuote = L"\"";

constexpr std::wstring_view kOpenPrefix = L"WinSerialPort::openPort -- ";
constexpr std::wstring_view kParametersPrefix = L"WinSerialPort::setPortParameters -- ";
constexpr std::wstring_view kBaudRatePrefix = L"WinSerialPort::setBaudRate -- ";
constexpr std::wstring_view kWritePrefix = L"WinSerialPort::writeBuffer -- ";
constexpr std::wstring_view kReadPrefix = L"WinSerialPort::readBuffer -- ";
constexpr std::wstring_view kReadBytePrefix = L"WinSerialPort::readByte --";
constexpr std::wstring_view kReadByteDebugPrefix = L"WinSerialPort::readByte -- ";
constexpr std::wstring_view kTimeoutsPrefix = L"WinSerialPort::setTimeouts -- ";
constexpr std::wstring_view kClosePrefix = L"WinSerialPort::~WinSerialPort -- ";

constexpr std::wstring_view kSettingsReadText = L" Error while reading Settings for Port ";
constexpr std::wstring_view kSettingsWriteText = L"Error while writing COM-Settings for port ";
constexpr std::wstring_view kTimeoutsReadText = L"Error while reading COM-Timeouts of port ";
constexpr std::wstring_view kWriteText = L"Error while writing Buffer to port ";
constexpr std::wstring_view kReadText = L" Error while reading from port ";

struct ComError {
    std::uint32_t flag;
    std::wstring_view text;
};

constexpr std::array kComErrors = std::to_array<ComError>({
    {0x0001, L"Receive Queue overflow"},
    {0x0002, L"Receive Overrun Error"},
    {0x0004, L"Receive Parity Error"},
    {0x0008, L"Receive Framing error"},
    {0x0010, L"Break Detected"},
    {0x0100, L"TX Queue is full"},
    {0x0200, L"LPTx Timeout"},
    {0x0400, L"LPTx I/O Error"},
    {0x0800, L"LPTx Device not selected"},
    {0x1000, L"LPTx Out-Of-Paper"},
    {0x8000, L"Requested mode unsupported"},
});
constexpr std::wstring_view kUndefinedComError = L"undefined error";

// Applied as (c_cflag & ~clear) | set. Each row therefore has to name PARENB, PARODD and CMSPAR in
// one of the two masks; a bit in neither would keep the value the line had before.
struct ParityBits {
    int code;
    tcflag_t set;
    tcflag_t clear;
};

// CMSPAR makes the parity bit constant instead of computed: with PARODD it is 1 (mark), without
// PARODD it is 0 (space).
constexpr std::array kParities = std::to_array<ParityBits>({
    {WinSerialPort::kParityOdd, PARENB | PARODD, CMSPAR},
    {WinSerialPort::kParityEven, PARENB, PARODD | CMSPAR},
    {WinSerialPort::kParityNone, 0, PARENB | PARODD | CMSPAR},
    {WinSerialPort::kParityMark, PARENB | PARODD | CMSPAR, 0},
    {WinSerialPort::kParitySpace, PARENB | CMSPAR, PARODD},
});

// Indexed by byteSize - 5, so the order has to run from CS5 to CS8; 8 data bits give index 3.
constexpr std::array<tcflag_t, 4> kCharacterSizes{CS5, CS6, CS7, CS8};

// Time-outs are computed in 64 bits and capped here, because a 32-bit product for a very large
// length would wrap around to a short wait.
std::uint32_t saturate(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// poll reports these three conditions even though the callers ask only for POLLIN or POLLOUT.
bool lineHungUp(const pollfd& fd) { return (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0; }

constexpr int kMaxEmptyWakeUps = 100;

}  // namespace

WinSerialPort::WinSerialPort(int comNumber) { initializePort(comNumber); }

// The device is closed before the resident driver is told to resume, since the driver can open it
// only once the lock and the exclusive flag are gone. The flag tested last is set only when an
// open succeeded after a release request, so a port that opened at the first attempt skips that
// wait.
WinSerialPort::~WinSerialPort() {
    if (handle_.valid()) {
        closeHandle();
        if (portType_ == PortType::BluetoothSerial || portType_ == PortType::OtherSerial) {
            currentClock().sleep(kSlowPortWaitMs);
        }
    }
    if (residentDriverReleased_) {
        resumeResidentDriver();
    }
}

// The order matters. The path and type have to be known before openPort, which hands the path on
// to tryOpen. The line state has to be saved before setPortParameters changes it, or closing would
// restore the wrong settings. The error counters are read last, as the baseline that
// takeLineErrors compares with.
void WinSerialPort::initializePort(int comNumber) {
    baudRate_ = kDefaultBaudRate;
    const std::vector<ComPortMapEntry> entries = comPortEntriesOf(comNumber);
    portType_ = serialPortTypeOf(comNumber, entries);
    devicePath_.clear();
    if (!entries.empty()) {
        devicePath_ = entries.front().devicePath;
    }
    handle_ = openPort(comNumber);
    savedLine_ = saveTtyLineState(handle_.get());
    setPortParameters(handle_.get(), kDefaultBaudRate, kParityOdd, 8, kStopBitsOne);
    setTimeouts(handle_.get(), portType_);
    clearBuffers();
    errorCounters_ = readTtyErrorCounters(handle_.get());
    if (portType_ == PortType::BluetoothSerial || portType_ == PortType::OtherSerial) {
        currentClock().sleep(kSlowPortWaitMs);
    }
}

// Makes one attempt and fills fd only on success; on every other return it stays empty. Busy is
// the result that makes openPort turn to the resident driver, while Failed on the first attempt
// ends the opening.
WinSerialPort::OpenResult WinSerialPort::tryOpen(FileDescriptor& fd) {
    fd.reset();
    ownsExclusivity_ = false;
    if (devicePath_.empty()) {
        debugNote(kOpenPrefix, toUtf8(portName_), "no such COM number in the COM map");
        return OpenResult::Failed;
    }
    const char* path = devicePath_.c_str();
    // Non-blocking, so that neither a missing carrier nor a full line blocks a call; every
    // wait is a poll on the process clock.
    FileDescriptor opened(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.valid()) {
        // Saved at once, because the debug output may overwrite errno before it is compared.
        const int error = errno;
        debugOsFailure(kOpenPrefix, "open", devicePath_, error);
        return error == EBUSY ? OpenResult::Busy : OpenResult::Failed;  // EBUSY: TIOCEXCL
    }
    int rc = 0;
    do {
        // LOCK_NB makes a lock held elsewhere fail with EWOULDBLOCK instead of waiting for it;
        // only an interruption by a signal repeats the call.
        rc = ::flock(opened.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            debugNote(kOpenPrefix, devicePath_, "locked by another program (flock)");
            return OpenResult::Busy;
        }
        // A file system without locks (ENOLCK): TIOCEXCL alone keeps others out.
        debugOsFailure(kOpenPrefix, "flock", devicePath_, errno);
    }
    // Root passes another program's TIOCEXCL when opening, so the flag is looked at as well;
    // a driver that cannot tell has none.
    int exclusive = 0;
    // This look has to come before TIOCEXCL below, otherwise the port would find its own flag and
    // report itself as busy.
    if (::ioctl(opened.get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        debugNote(kOpenPrefix, devicePath_, "held exclusively by another program (TIOCEXCL)");
        return OpenResult::Busy;
    }
    // Keeps out openers that do not take the lock.
    if (::ioctl(opened.get(), TIOCEXCL) == 0) {
        ownsExclusivity_ = true;
    } else if (errno != ENOTTY) {  // no terminal at all: the line settings will tell
        debugOsFailure(kOpenPrefix, "ioctl TIOCEXCL", devicePath_, errno);
    }
    fd = std::move(opened);
    return OpenResult::Opened;
}

// A failure is only noted, so closing carries on. Clearing the saved state afterwards keeps it
// from being applied a second time.
void WinSerialPort::restoreLineState() {
    if (!restoreTtyLineState(handle_.get(), savedLine_)) {
        debugOsFailure(kClosePrefix, "tcsetattr or ioctl TIOCMBIS/TIOCMBIC", devicePath_, errno);
    }
    savedLine_ = {};
}

// Shared by the destructor and abandonOpening; once the handle is reset, a second call returns at
// the first check. Draining comes before the line state is restored, because a change of speed
// would garble bytes still being sent, and everything that needs the descriptor comes before the
// reset.
void WinSerialPort::closeHandle() {
    if (!handle_.valid()) {
        return;
    }
    // Written bytes go out first: a command with no answer is often the last thing written.
    // Only what a stuck line still holds after the write time-out of its length is dropped, so
    // that close does not wait for the driver's long closing time-out. An empty queue is never
    // flushed: pseudo-terminals and some adapters report it empty while the bytes have not
    // reached the other end yet, and a flush would lose them.
    if (const std::uint32_t queued = ttyOutputQueued(handle_.get()); queued > 0) {
        waitTtyOutputDrained(handle_.get(),
                             saturate(kWriteConstantMs + std::uint64_t{kWritePerByteMs} * queued));
        if (ttyOutputQueued(handle_.get()) > 0) {
            debugNote(kClosePrefix, devicePath_, "the line did not send its last bytes");
            ::tcflush(handle_.get(), TCOFLUSH);
        }
    }
    // The line is somebody else's again: as it was before, not at 19200 8-O-1 raw.
    restoreLineState();
    // The exclusive flag outlives this descriptor when another one stays open; a flag that
    // another program set is its own to clear.
    if (ownsExclusivity_) {
        ::ioctl(handle_.get(), TIOCNXCL);
        ownsExclusivity_ = false;
    }
    handle_.reset();  // releases the flock
}

// Sends in at most two rounds, each with a time-out for the bytes it is given. If the first round
// takes 6 of 10 bytes, the second starts at data + 6 with length 4: 4 more make 10 and the call
// succeeds, 3 more make 9 and it throws. A first round that fails with nothing written gives -1
// and is not repeated. A length of 0 writes nothing and succeeds.
void WinSerialPort::writeBuffer(const std::uint8_t* data, std::uint32_t length) {
    const std::int64_t first = writeOnce(data, length);
    std::int64_t total = first;
    if (first >= 0 && first < length) {
        const std::int64_t second =
            writeOnce(data + first, length - static_cast<std::uint32_t>(first));
        total = second < 0 ? -1 : first + second;
    }
    if (total < 0 || total < length) {
        raise<CannotWriteToPortException>(
            {kWritePrefix, kWriteText, kQuote, portName_, kQuote, L"."});
    }
}

std::uint32_t WinSerialPort::readBuffer(std::uint8_t* data, std::uint32_t length) {
    return readBuffer(data, length, true);
}

// Gives the byte two rounds, each with the full one-byte time-out. When neither brings it, the
// second result picks the message: 0 means the time ran out, -1 means the read failed. The line
// error counters are not consulted here, unlike in readBuffer.
std::uint8_t WinSerialPort::readByte() {
    std::uint8_t value = 0;
    if (readOnce(&value, 1, kReadByteDebugPrefix) == 1) {
        return value;
    }
    const std::int64_t second = readOnce(&value, 1, kReadByteDebugPrefix);
    if (second == 1) {
        return value;
    }
    if (second == 0) {
        raise<CannotReadFromPortException>(
            {kReadBytePrefix, kReadText, kQuote, portName_, kQuote, L". No Byte arrived."});
    }
    raise<CannotReadFromPortException>(
        {kReadBytePrefix, kReadText, kQuote, portName_, kQuote, L"."});
}

void WinSerialPort::writeByte(std::uint8_t value) { writeBuffer(&value, 1); }

void WinSerialPort::clearBuffers() {
    if (!handle_.valid()) {
        return;
    }
    // Waiting before the flush lets bytes that are already on their way arrive, so that tcflush
    // discards them as well.
    currentClock().sleep(kClearWaitMs);
    if (::tcflush(handle_.get(), TCIOFLUSH) != 0) {
        debugOsFailure(L"WinSerialPort::clearBuffers -- ", "tcflush", devicePath_, errno);
    }
}

void WinSerialPort::setBaudRate(std::uint32_t rate) {
    // Stored before anything can fail, so getBaudRate returns this rate even if the call throws.
    baudRate_ = rate;
    termios settings{};
    if (::tcgetattr(handle_.get(), &settings) != 0) {
        debugOsFailure(kBaudRatePrefix, "tcgetattr", devicePath_, errno);
        // As on every failed line setting, the resident driver is told at once.
        ResidentDriver::instance().resumeResidentDriverImmediately();
        throwSettingsRead(kBaudRatePrefix);
    }
    // The kernel's setting is compared, not the remembered rate, so a rate that failed before is
    // tried again. An equal rate returns without draining or touching the line.
    if (ttyBaudOfSpeed(::cfgetospeed(&settings)) == rate) {
        return;
    }
    const std::optional<speed_t> speed = ttySpeedOfBaud(rate);
    // Checked before the drain and before the line is changed, so an unsupported rate leaves the
    // line at its old speed.
    if (!speed) {
        debugNote(kBaudRatePrefix, devicePath_,
                  "the kernel has no line speed of " + std::to_string(rate) + " baud");
        ResidentDriver::instance().resumeResidentDriverImmediately();
        throwSettingsWrite(kBaudRatePrefix);
    }
    // Bytes already written still go out at the old rate, as the device expects.
    if (const std::uint32_t queued = ttyOutputQueued(handle_.get()); queued > 0) {
        waitTtyOutputDrained(handle_.get(),
                             saturate(kWriteConstantMs + std::uint64_t{kWritePerByteMs} * queued));
    }
    ::cfsetispeed(&settings, *speed);
    ::cfsetospeed(&settings, *speed);
    if (!applyTtySettings(handle_.get(), settings)) {
        debugOsFailure(kBaudRatePrefix, "tcsetattr", devicePath_, errno);
        ResidentDriver::instance().resumeResidentDriverImmediately();
        throwSettingsWrite(kBaudRatePrefix);
    }
}

std::uint32_t WinSerialPort::getBaudRate() { return baudRate_; }

// False tells strategies not to move the device to another rate over this port; setBaudRate itself
// does not check it.
bool WinSerialPort::canSwitchBaudRate() { return false; }

PortType WinSerialPort::getPortType() { return portType_; }

// Reads in up to two rounds, the second asking only for the rest. With length 8 and 5 bytes from
// the first round, the second reads up to 3 at data + 5; if it brings 1, the result is 6. A failed
// round counts as 0 bytes. A short count is returned as it is, unless nothing arrived at all or
// the line reported errors, in which case the call throws.
std::uint32_t WinSerialPort::readBuffer(std::uint8_t* data, std::uint32_t length, bool retry) {
    if (length == 0) {
        return 0;
    }
    std::int64_t first = readOnce(data, length, kReadPrefix);
    std::uint32_t count = first > 0 ? static_cast<std::uint32_t>(first) : 0;
    if (retry && count < length) {
        const std::int64_t second = readOnce(data + count, length - count, kReadPrefix);
        count += second > 0 ? static_cast<std::uint32_t>(second) : 0;
    }
    if (count < length) {
        // Consulted only after a short read; errors counted during complete reads therefore show
        // up at the next short one. They throw even when some bytes did arrive.
        if (const std::uint32_t flags = takeLineErrors(); flags != 0) {
            raise<CannotReadFromPortException>({kReadPrefix, kReadText, kQuote, portName_, kQuote,
                                                L". COM error: ", comErrorText(flags)});
        }
    }
    if (count == 0) {
        raise<CannotReadFromPortException>(
            {kReadPrefix, kReadText, kQuote, portName_, kQuote, L"."});
    }
    return count;
}

FileDescriptor WinSerialPort::openPort(int comNumber) {
    residentDriverReleased_ = false;
    portName_ = portNameOf(comNumber);
    FileDescriptor fd;
    const OpenResult result = tryOpen(fd);
    if (result == OpenResult::Opened) {
        return fd;
    }
    if (result == OpenResult::Failed) {
        return {};  // surfaces as the settings-read error
    }
    // Each round asks the driver to release the device, tries again, and hands the device back if
    // that did not help, so the driver is not left suspended when the loop gives up. Inside the
    // loop Failed is treated like Busy.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        suspendResidentDriver(comNumber);
        if (tryOpen(fd) == OpenResult::Opened) {
            residentDriverReleased_ = true;
            return fd;
        }
        resumeResidentDriver();
    }
    throwCannotOpen(kOpenPrefix, portName_);
    return {};  // only when an override of throwCannotOpen returns
}

// Builds all settings in a local copy and applies them in one go, so the line is untouched until
// applyTtySettings. A byte size, parity or stop bit code that is not recognised leaves its bits as
// makeTtyRaw left them, whereas an unknown speed is an error.
void WinSerialPort::setPortParameters(int handle, std::uint32_t baud, int parity, int byteSize,
                                      int stopBits) {
    termios settings{};
    if (::tcgetattr(handle, &settings) != 0) {
        // A device that did not open comes here too (no descriptor): its cause is noted.
        if (handle >= 0) {
            debugOsFailure(kParametersPrefix, "tcgetattr", devicePath_, errno);
        }
        abandonOpening();
        throwSettingsRead(kParametersPrefix);
    }
    makeTtyRaw(settings);
    const std::optional<speed_t> speed = ttySpeedOfBaud(baud);
    if (speed) {
        ::cfsetispeed(&settings, *speed);
        ::cfsetospeed(&settings, *speed);
    }
    if (byteSize >= 5 && byteSize <= 8) {
        settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) |
                           kCharacterSizes[static_cast<std::size_t>(byteSize - 5)];
    }
    for (const ParityBits& bits : kParities) {
        if (bits.code == parity) {
            settings.c_cflag = (settings.c_cflag & ~bits.clear) | bits.set;
        }
    }
    if (stopBits == kStopBitsOne) {
        settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    } else if (stopBits == kStopBitsTwo || stopBits == kStopBitsOneAndHalf) {
        // termios has no separate flag for one and a half stop bits, so that code shares CSTOPB
        // with two.
        settings.c_cflag |= CSTOPB;
    }
    if (!speed) {
        debugNote(kParametersPrefix, devicePath_,
                  "the kernel has no line speed of " + std::to_string(baud) + " baud");
        abandonOpening();
        throwSettingsWrite(kParametersPrefix);
    }
    if (!applyTtySettings(handle, settings)) {
        debugOsFailure(kParametersPrefix, "tcsetattr", devicePath_, errno);
        abandonOpening();
        throwSettingsWrite(kParametersPrefix);
    }
    // Lines without modem control (pseudo-terminals, some adapters) refuse this; they have no
    // DTR or RTS to drop.
    const int modemLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(handle, TIOCMBIC, &modemLines);
}

void WinSerialPort::setTimeouts(int handle, PortType type) {
    // The time-outs are kept by this object and applied through poll; the line only has to be
    // in non-blocking mode for that.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0) {
        debugOsFailure(kTimeoutsPrefix, "fcntl F_GETFL", devicePath_, errno);
        abandonOpening();
        // The exceptions thrown in this method carry the setPortParameters prefix; only the debug
        // notes name setTimeouts.
        raise<ErrorOnInitializationException>(
            {kParametersPrefix, kTimeoutsReadText, kQuote, portName_, kQuote, L"."});
    }
    // F_SETFL replaces the status flags, so the ones just read are passed along with O_NONBLOCK.
    if (::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        debugOsFailure(kTimeoutsPrefix, "fcntl F_SETFL", devicePath_, errno);
        abandonOpening();
        throwSettingsWrite(kParametersPrefix);
    }
    // readOnce derives its time-outs from this type.
    timeoutType_ = type;
}

void WinSerialPort::suspendResidentDriver(int comNumber) {
    ResidentDriver::instance().suspendResidentDriver(comNumber);
}

void WinSerialPort::resumeResidentDriver() { ResidentDriver::instance().resumeResidentDriver(); }

void WinSerialPort::throwCannotOpen(std::wstring_view prefix, std::wstring_view name) {
    raise<UnableToOpenPortException>(
        {prefix, L" Port ", kQuote, name, kQuote, L" can't be opened."});
}

std::uint32_t WinSerialPort::readTimeoutMs(PortType type, std::uint32_t length) {
    // Only a standard UART gets the standard share per byte; USB, Bluetooth and unknown lines all
    // get the slow one. The 64-bit type keeps the product from wrapping before it is capped.
    const std::uint64_t perByte =
        type == PortType::StandardSerial ? kReadPerByteStandardMs : kReadPerByteSlowMs;
    return saturate(kReadConstantMs + perByte * length);
}

std::wstring_view WinSerialPort::comErrorText(std::uint32_t flags) {
    // Compares the whole value rather than single bits: 0x0004 gives the parity text, while
    // 0x0006, two errors at once, matches no row and gives the undefined text.
    for (const ComError& error : kComErrors) {
        if (error.flag == flags) {
            return error.text;
        }
    }
    return kUndefinedComError;
}

std::wstring WinSerialPort::portNameOf(int comNumber) {
    // Large enough for any int: 7 characters of prefix, up to 11 for -2147483648 and the
    // terminator make 19. The name serves messages and notes, while opening uses devicePath_.
    wchar_t name[21] = {};
    std::swprintf(name, std::size(name), L"\\\\.\\COM%d", comNumber);
    return name;
}

// Reads until length bytes are there or the time-out for that length has passed. The result is the
// number of bytes, which is 0 when the time ran out with none. Only a failure before the first
// byte gives -1: one that strikes after 3 bytes returns 3, so the caller still gets them.
std::int64_t WinSerialPort::readOnce(std::uint8_t* data, std::uint32_t length,
                                     std::wstring_view prefix) {
    Clock& clock = currentClock();
    const std::uint32_t timeout = readTimeoutMs(timeoutType_, length);
    const std::uint32_t start = clock.tickCount();
    std::uint32_t count = 0;
    const auto result = [&count](bool failed) -> std::int64_t {
        return failed && count == 0 ? -1 : static_cast<std::int64_t>(count);
    };
    int emptyWakeUps = 0;
    bool readable = false;
    while (count < length) {
        // With VMIN = VTIME = 0 the line answers "nothing yet" with 0, not EAGAIN.
        const ssize_t n = ::read(handle_.get(), data + count, length - count);
        // Progress leads straight to the next read without a look at the clock, so bytes already
        // queued are taken even when the time is up.
        if (n > 0) {
            count += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            debugOsFailure(prefix, "read", devicePath_, errno);
            return result(true);
        }
        if (readable && ++emptyWakeUps > kMaxEmptyWakeUps) {
            debugNote(prefix, devicePath_, "the line keeps saying readable and gives nothing");
            return result(true);
        }
        // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and
        // a current value of 0x10 give 0x20, which is 32 ms.
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= timeout) {
            break;
        }
        pollfd fd{handle_.get(), POLLIN, 0};
        const int rc = clock.poll(&fd, 1, timeout - elapsed);
        // After an interrupted poll the loop reads again and computes the remaining time anew, so
        // signals do not lengthen the wait.
        if (rc < 0 && errno != EINTR) {
            debugOsFailure(prefix, "poll", devicePath_, errno);
            return result(true);
        }
        if (rc > 0 && lineHungUp(fd)) {
            debugNote(prefix, devicePath_, "the line hung up");
            // Bytes may have arrived together with the hang-up; this last read saves them, and -1
            // is returned only if the whole call has none.
            const ssize_t last = ::read(handle_.get(), data + count, length - count);
            count += last > 0 ? static_cast<std::uint32_t>(last) : 0;
            return result(true);
        }
        readable = rc > 0;
    }
    return result(false);
}

// The counterpart of readOnce. It counts bytes the kernel accepted, which may not have left the
// line yet; that is why closing and changing the rate drain the queue first. A time-out with
// nothing written returns 0, which writeBuffer follows with a second round, while an error with
// nothing written returns -1, which it does not.
std::int64_t WinSerialPort::writeOnce(const std::uint8_t* data, std::uint32_t length) {
    Clock& clock = currentClock();
    const std::uint32_t timeout =
        saturate(kWriteConstantMs + std::uint64_t{kWritePerByteMs} * length);
    const std::uint32_t start = clock.tickCount();
    std::uint32_t count = 0;
    // The 64-bit type matters in the conditional returns below: mixed with the unsigned count, an
    // int of -1 would turn into 4294967295 and look like a huge success.
    const std::int64_t failed = -1;
    while (count < length) {
        const ssize_t n = ::write(handle_.get(), data + count, length - count);
        if (n > 0) {
            count += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            debugOsFailure(kWritePrefix, "write", devicePath_, errno);
            return count > 0 ? count : failed;
        }
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= timeout) {
            debugNote(kWritePrefix, devicePath_,
                      "the line took " + std::to_string(count) + " of " + std::to_string(length) +
                          " bytes within " + std::to_string(timeout) + " ms");
            break;
        }
        pollfd fd{handle_.get(), POLLOUT, 0};
        const int rc = clock.poll(&fd, 1, timeout - elapsed);
        if (rc < 0 && errno != EINTR) {
            debugOsFailure(kWritePrefix, "poll", devicePath_, errno);
            return count > 0 ? count : failed;
        }
        if (rc > 0 && lineHungUp(fd)) {
            debugNote(kWritePrefix, devicePath_, "the line hung up");
            return count > 0 ? count : failed;
        }
    }
    return count;
}

// Turns the growth of the line's error counters since the last check into flags, then moves the
// baseline forward so that an error is reported once. Without a baseline from opening, the result
// is 0. If the counters cannot be read now, the old baseline stays and a later call can still see
// the errors.
std::uint32_t WinSerialPort::takeLineErrors() {
    if (!errorCounters_) {
        return 0;
    }
    const std::optional<TtyErrorCounters> now = readTtyErrorCounters(handle_.get());
    if (!now) {
        return 0;
    }
    const std::uint32_t flags = lineErrorFlags(*errorCounters_, *now);
    errorCounters_ = now;
    return flags;
}

void WinSerialPort::abandonOpening() {
    // The constructor is about to throw, so no destructor will close the device; the driver
    // can only take it back once it is closed.
    closeHandle();
    ResidentDriver::instance().resumeResidentDriverImmediately();
}

// Control does not come back from here, so callers write their debug note and inform the resident
// driver first.
void WinSerialPort::throwSettingsRead(std::wstring_view prefix) const {
    raise<ErrorOnInitializationException>(
        {prefix, kSettingsReadText, kQuote, portName_, kQuote, L" "});
}

void WinSerialPort::throwSettingsWrite(std::wstring_view prefix) const {
    raise<ErrorOnInitializationException>(
        {prefix, kSettingsWriteText, kQuote, portName_, kQuote, L"."});
}

}  // namespace ZoDor
