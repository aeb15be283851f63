#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/TtyLine.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

// A COM port: the tty device that the serial-port map (ComPortMap.h) gives for a COM number,
// in the fixed line settings of the displays, 19200 baud 8-O-1, raw, no flow control, DTR
// and RTS off.
//
// Construction opens and configures the port or throws (a PortException); destruction lets
// the bytes written go out (a line that has not sent them within the write time-out of their
// count drops them), closes the port and gives the line back as it found it: its termios
// settings and, where the line has them, DTR and RTS. The port holds its device exclusively while
// open (TIOCEXCL and an exclusive flock). A device that another process or descriptor holds (its
// flock taken, its TIOCEXCL set, also when root could pass it) counts as "access denied": the port
// then asks a resident driver to release it (ResidentDriver.h), up to 10 times, and hands it back
// when it closes. A device that is missing or cannot be opened for another reason (permission
// denied among them) surfaces as the settings-read ErrorOnInitializationException, with no release
// requests. The port clears only the exclusivity it set itself.
//
// The device path and driver come from the COM map entries of the number (ComPortMapEntries.h:
// handed over by a device search, else read when the port opens). Each failure of the
// operating system is also told on the debug channel (DebugOutput.h) with the device path and
// the system's reason; the exception texts stay as they are.
//
// Reads of n bytes end when n bytes arrived or after 1000 + 100·n ms (1000 + 300·n ms on
// every port type but StandardSerial); writes of n bytes give up after 10 + 10·n ms. Line
// errors come from the driver's error counters where it keeps them (not on pseudo-terminals,
// where the line simply reports none). Every wait goes through currentClock().
//
// Used by one thread at a time; no lock of its own.
class WinSerialPort : public SerialPort {
public:
    static constexpr std::uint32_t kDefaultBaudRate = 19200;
    static constexpr int kOpenAttempts = 10;
    static constexpr std::uint32_t kReadConstantMs = 1000;
    static constexpr std::uint32_t kReadPerByteStandardMs = 100;
    static constexpr std::uint32_t kReadPerByteSlowMs = 300;
    static constexpr std::uint32_t kWriteConstantMs = 10;
    static constexpr std::uint32_t kWritePerByteMs = 10;
    static constexpr std::uint32_t kClearWaitMs = 50;
    static constexpr std::uint32_t kSlowPortWaitMs = 500;

    // Parity codes of setPortParameters.
    static constexpr int kParityOdd = 0;
    static constexpr int kParityEven = 1;
    static constexpr int kParityNone = 2;
    static constexpr int kParityMark = 3;
    static constexpr int kParitySpace = 4;
    // Stop-bit codes of setPortParameters; one and a half is CSTOPB, which the UART turns
    // into 1.5 stop bits for 5-bit characters only.
    static constexpr int kStopBitsOne = 0;
    static constexpr int kStopBitsTwo = 1;
    static constexpr int kStopBitsOneAndHalf = 2;

    explicit WinSerialPort(int comNumber);
    ~WinSerialPort() override;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override;
    // A read of 0 bytes returns 0 at once.
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override;
    std::uint8_t readByte() override;
    void writeByte(std::uint8_t value) override;
    void clearBuffers() override;
    // Stores `rate` first, so getBaudRate reports it even when the line refuses it. A refusal
    // sends the resident driver its take-back message at once before it throws.
    void setBaudRate(std::uint32_t rate) override;
    std::uint32_t getBaudRate() override;
    bool canSwitchBaudRate() override;  // always false
    PortType getPortType() override;

    virtual std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length, bool retry);
    // Opens the tty that the COM map entries gave for the port's number when it was
    // constructed. Returns the open device, or no descriptor when it could not be opened for
    // another reason than being held by someone else; throws UnableToOpenPortException after
    // 10 attempts.
    virtual FileDescriptor openPort(int comNumber);
    virtual void setPortParameters(int handle, std::uint32_t baud, int parity, int byteSize,
                                   int stopBits);
    virtual void setTimeouts(int handle, PortType type);
    virtual void suspendResidentDriver(int comNumber);
    virtual void resumeResidentDriver();
    [[noreturn]] virtual void throwCannotOpen(std::wstring_view prefix, std::wstring_view name);

    // The read time-out for `length` bytes on a port of `type`.
    static std::uint32_t readTimeoutMs(PortType type, std::uint32_t length);
    // The text of a COM error flag value ("undefined error" for none or several).
    static std::wstring_view comErrorText(std::uint32_t flags);
    // "\\.\COM<n>", the port's name in every message.
    static std::wstring portNameOf(int comNumber);

private:
    enum class OpenResult { Opened, Busy, Failed };

    void initializePort(int comNumber);
    OpenResult tryOpen(FileDescriptor& fd);
    // Gives the line back as the port found it.
    void restoreLineState();
    void closeHandle();
    // One read with the COM time-out: the count that arrived, or -1 when the read failed
    // before any byte came. `prefix` names the operation in diagnostic lines.
    std::int64_t readOnce(std::uint8_t* data, std::uint32_t length, std::wstring_view prefix);
    // One write with the COM time-out: the count written, or -1 when the write failed before
    // any byte went out.
    std::int64_t writeOnce(const std::uint8_t* data, std::uint32_t length);
    // The COM error flags since the last check; 0 when the driver keeps no counters.
    std::uint32_t takeLineErrors();
    // Closes the device and lets the resident driver take it back at once: the opening failed.
    void abandonOpening();
    [[noreturn]] void throwSettingsRead(std::wstring_view prefix) const;
    [[noreturn]] void throwSettingsWrite(std::wstring_view prefix) const;

    PortType portType_ = PortType::OtherSerial;
    PortType timeoutType_ = PortType::OtherSerial;  // the read time-outs in force
    FileDescriptor handle_;
    std::wstring portName_;
    std::string devicePath_;        // the tty of the COM number; empty when the map has none
    bool ownsExclusivity_ = false;  // this port set the line's TIOCEXCL
    TtyLineState savedLine_;        // as the port found the line
    std::uint32_t baudRate_ = kDefaultBaudRate;
    bool residentDriverReleased_ = false;
    std::optional<TtyErrorCounters> errorCounters_;
};

}  // namespace ZoDor
