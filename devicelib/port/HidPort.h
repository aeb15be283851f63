#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelib/platform/HidDeviceHandle.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

class HidStopEvent;

// The byte stream of a display attached by USB-HID.
//
// Bytes to the device go in output reports 0x02, count, data (count <= min(O - 2, 255));
// bytes from the device come in input reports 0x01, count, data. A reader thread collects
// the input reports into a 1024-byte ring (at most 1023 unread bytes), from which readBuffer
// and readByte take them, waiting up to 2000 ms in 50 ms steps; reads never throw. When the
// ring is full, newly arriving bytes are dropped and counted (droppedBytes); unread bytes are
// never overwritten. Serial-bridge devices (every product id that is not native, see
// HidProductTable.h) also get the bridge initialisation report 0xFB 0x01 and, on every
// setBaudRate, the report 0xFD + rate (4 bytes, most significant first).
//
// The constructor opens the device of `devicePath` (any HID backend; see HidDeviceInfo.h),
// starts the reader thread and returns an open port, or throws UnableToOpenPortException (or
// ErrorOnInitializationException when the first baud rate cannot be set) with nothing left
// running or open. Only a device that someone else holds starts the resident driver
// hand-over (10 attempts); one that cannot be opened for another reason, permission denied
// among them, fails at once with "Can not open port". The cause of each failure of the
// operating system goes to the debug channel (DebugOutput.h). The destructor closes the port:
// the reader thread is joined.
//
// Threads: one caller thread at a time for the SerialPort operations, as for every port;
// close() may also come from another thread while that caller is inside an operation: a
// waiting write then ends without an exception, a waiting read with what it has, and close()
// returns once the operation has left. Waits run on the process clock, except the reader
// thread's wait for the next report, which needs no time-out: closing ends it.
//
// The platform queue of input reports is the backend's: the kernel keeps 64 reports per
// hidraw reader, a virtual device's socket some hundreds.
class HidPort : public SerialPort {
public:
    static constexpr std::size_t kRingSize = 1024;
    static constexpr std::uint32_t kReadWaitMs = 2000;
    static constexpr std::uint32_t kReadStepMs = 50;
    static constexpr std::uint32_t kWriteWaitMs = 1000;
    static constexpr std::uint32_t kFailedReadPauseMs = 50;
    static constexpr std::uint32_t kInitialBaudRate = 19200;

    explicit HidPort(std::wstring_view devicePath);
    ~HidPort() override;
    HidPort(const HidPort&) = delete;
    HidPort& operator=(const HidPort&) = delete;

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override;
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override;
    std::uint8_t readByte() override;
    void writeByte(std::uint8_t value) override;
    void clearBuffers() override;
    void setBaudRate(std::uint32_t rate) override;
    std::uint32_t getBaudRate() override;
    bool canSwitchBaudRate() override;
    PortType getPortType() override;

    // Takes up to `length` bytes, waiting at most 2000 ms; with `retry`, a second wait of at
    // most 2000 ms for the rest. Returns the count, possibly 0.
    virtual std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length, bool retry);

    // Copies the device path into `buffer` of `max` characters (at most max - 1 and a
    // terminator) and returns the path's length.
    virtual int getDevicePath(wchar_t* buffer, int max);

    // Closes the port now (the destructor does it otherwise): ends a pending write, joins the
    // reader thread, empties the ring, closes the device and gives it back to a resident
    // driver that released it. Later reads return nothing; later writes throw.
    void close();

    // Bytes dropped because the ring was full.
    std::uint64_t droppedBytes() const;

    // The report lengths in use (0 after closing).
    HidCapabilities capabilities() const;

protected:
    virtual void receiveLoop();
    virtual void handleInputReport(const std::uint8_t* report, std::uint32_t length);
    // Opens the device, asking a resident driver to release it while it is busy; null when
    // it cannot be opened for another reason.
    virtual std::unique_ptr<HidDeviceHandle> openPort(std::wstring_view path);
    virtual void suspendResidentDriver();
    virtual void resumeResidentDriver();
    [[noreturn]] virtual void throwCannotOpen(std::wstring_view prefix, std::wstring_view name);

private:
    // Counts the caller's operations under way, so that close() from another thread waits for
    // them to leave before it closes the device. Holds no lock while the operation runs.
    class DeviceUse;

    void initializePort(std::wstring_view devicePath);
    void closeDevice();
    std::uint32_t available() const;  // ring lock held
    std::uint32_t takeFromRing(std::uint8_t* data, std::uint32_t length);

    BoundedWString<20> portName_;
    NameString devicePath_;
    bool serialBridge_ = false;
    std::uint32_t baudRate_ = kInitialBaudRate;
    bool residentDriverReleased_ = false;

    std::unique_ptr<HidDeviceHandle> handle_;
    HidCapabilities capabilities_;
    std::vector<std::uint8_t> outputReport_;  // O + 1 bytes; unwritten bytes keep earlier contents
    std::vector<std::uint8_t> inputReport_;   // I + 1 bytes, the reader thread's
    std::unique_ptr<HidStopEvent> stop_;
    std::thread reader_;

    mutable std::mutex ringMutex_;
    std::condition_variable dataArrived_;
    std::array<std::uint8_t, kRingSize> ring_{};
    std::uint32_t writeIndex_ = 0;
    std::uint32_t readIndex_ = 0;
    bool dataEvent_ = false;  // auto-reset: a wait consumes it
    bool stopping_ = false;
    std::uint64_t dropped_ = 0;

    mutable std::mutex useMutex_;
    std::condition_variable useEnded_;
    int usersOfDevice_ = 0;
    bool closed_ = false;
};

}  // namespace ZoDor
