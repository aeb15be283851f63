/*
 * Carries a byte stream over HID reports. Opening finds a backend, negotiates with a resident
 * driver if the device is busy, checks the report lengths, starts the reader thread and sets the
 * first baud rate. Incoming data passes from the reader thread through the ring to the calling
 * thread, while outgoing data is cut into reports and written directly by the caller. ringMutex_
 * guards the ring and its flags; useMutex_ guards closing and the count of operations that hold
 * the device open. Shutdown must stop and join the reader and wait for those operations before the
 * handle goes.
 */
#include "devicelib/port/HidPort.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/port/DevicePath.h"
#include "devicelib/port/HidProductTable.h"
#include "devicelib/port/ResidentDriver.h"

namespace ZoDor {
namespace {

constexpr std::wstring_view kPortName = L"USB-HID";
constexpr std::wstring_view kInitializePrefix = L"HidPort::initializePort -- ";
constexpr std::wstring_view kOpenPrefix = L"HidPort::openPort -- ";
constexpr std::wstring_view kSetBaudRatePrefix = L"HidPort::setBaudRate -- ";
constexpr std::wstring_view kInvalidIdsText = L"Invalide USB vendor and product ID";
constexpr std::wstring_view kInvalidEventText = L"Invalide event.";
constexpr std::wstring_view kCannotOpenText = L"Can not open port";
constexpr std::wstring_view kWriteErrorText = L"Error writing data to port";
constexpr std::wstring_view kWriteResultText = L"GetOverlappedResult failed";
constexpr std::wstring_view kBaudRateText = L" Error while setting Baudrate for HID.";

constexpr std::uint8_t kDataToDevice = 0x02;
constexpr std::uint8_t kDataFromDevice = 0x01;
constexpr std::uint8_t kBridgeInit = 0xFB;
constexpr std::uint8_t kBridgeBaudRate = 0xFD;
constexpr std::size_t kReportHeader = 2;  // report id and count
constexpr std::uint32_t kMaxChunk = 255;  // the count is one byte
constexpr int kOpenAttempts = 10;
constexpr std::uint32_t kClearWaitMs = 50;
constexpr std::uint32_t kCloseFlushWaitMs = 50;
constexpr std::uint32_t kSettleWaitMs = 300;
constexpr std::uint16_t kMinReportLength = 3;        // id, count and one byte
constexpr std::uint16_t kMinBridgeOutputLength = 5;  // the baud-rate report's 0xFD and 4 bytes

}  // namespace

class HidPort::DeviceUse {
public:
    explicit DeviceUse(HidPort& port) : port_(port) {
        // The test and the count share one lock with closing. An operation is therefore either
        // counted before closed_ is set, and waited for, or refused.
        std::lock_guard lock(port_.useMutex_);
        entered_ = !port_.closed_ && port_.handle_ != nullptr;
        if (entered_) {
            ++port_.usersOfDevice_;
        }
    }
    ~DeviceUse() {
        if (entered_) {
            std::lock_guard lock(port_.useMutex_);
            --port_.usersOfDevice_;
            port_.useEnded_.notify_all();
        }
    }
    DeviceUse(const DeviceUse&) = delete;
    DeviceUse& operator=(const DeviceUse&) = delete;
    explicit operator bool() const { return entered_; }

private:
    HidPort& port_;
    bool entered_ = false;
};

HidPort::HidPort(std::wstring_view devicePath) { initializePort(devicePath); }

HidPort::~HidPort() { close(); }

void HidPort::initializePort(std::wstring_view devicePath) {
    portName_ = kPortName;
    devicePath_ = devicePath;

    std::uint16_t productId = 0;
    if (!checkDevicePath(devicePath_.view(), productId)) {
        raise<UnableToOpenPortException>({kInvalidIdsText});
    }
    serialBridge_ = !isNativeHidProduct(productId);

    const std::string path = toUtf8(devicePath_.view());
    // Created before the device is opened, because the reader thread and the writes both take it;
    // a failure here leaves no device to close.
    try {
        stop_ = std::make_unique<HidStopEvent>();
    } catch (const std::system_error& e) {
        debugOsFailure(kInitializePrefix, "eventfd for", path, e.code().value());
        raise<UnableToOpenPortException>({kInvalidEventText});
    }

    handle_ = openPort(devicePath_.view());
    if (!handle_) {
        raise<UnableToOpenPortException>({kCannotOpenText});
    }

    try {
        const auto capabilities = handle_->capabilities();
        // The minimum lengths also protect later arithmetic: writeBuffer subtracts the two header
        // bytes from the output length and needs at least one left, and setBaudRate fills five
        // bytes.
        const std::uint16_t minOutput = serialBridge_ ? kMinBridgeOutputLength : kMinReportLength;
        if (!capabilities || capabilities->inputReportLength < kMinReportLength ||
            capabilities->outputReportLength < minOutput) {
            if (capabilities) {
                debugNote(kInitializePrefix, path,
                          "reports too short: input " +
                              std::to_string(capabilities->inputReportLength) + ", output " +
                              std::to_string(capabilities->outputReportLength) + " bytes");
            }
            throwCannotOpen(kInitializePrefix, portName_.view());
        }
        {
            std::lock_guard lock(useMutex_);
            capabilities_ = *capabilities;
        }
        // Sized before the thread starts and not resized until it has been joined, since the
        // reader holds a raw pointer into the input report.
        outputReport_.assign(std::size_t{capabilities_.outputReportLength} + 1, 0);
        inputReport_.assign(std::size_t{capabilities_.inputReportLength} + 1, 0);

        // Only now: the reader thread reads into the input report.
        try {
            reader_ = std::thread(&HidPort::receiveLoop, this);
        } catch (const std::system_error& e) {
            debugOsFailure(kInitializePrefix, "thread for", path, e.code().value());
            throwCannotOpen(kInitializePrefix, portName_.view());
        }

        if (serialBridge_) {
            outputReport_[0] = kBridgeInit;
            outputReport_[1] = 0x01;
            // A bridge that refuses this still gets its baud rate below, which is checked.
            handle_->setOutputReport(outputReport_.data(), capabilities_.outputReportLength);
        }
        clearBuffers();
        baudRate_ = kInitialBaudRate;
        setBaudRate(kInitialBaudRate);
        currentClock().sleep(kSettleWaitMs);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the cleanup happens here.
        // Without the join inside closeDevice, destroying a running std::thread would end the
        // process.
        closeDevice();
        throw;
    }
}

std::unique_ptr<HidDeviceHandle> HidPort::openPort(std::wstring_view path) {
    residentDriverReleased_ = false;
    HidBackend* backend = hidBackendFor(path);
    if (backend == nullptr) {
        debugNote(kOpenPrefix, toUtf8(path), "no HID backend knows this path");
        return nullptr;
    }
    HidOpenResult result = backend->open(path);
    if (result.error == HidOpenError::Busy) {
        // Each attempt pairs a suspend with a resume unless the open succeeds. After a success the
        // driver stays suspended, and residentDriverReleased_ makes closeDevice resume it.
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            suspendResidentDriver();
            result = backend->open(path);
            if (result.handle) {
                residentDriverReleased_ = true;
                break;
            }
            resumeResidentDriver();
        }
        // A device still not open after the last attempt throws here; a first open that fails for
        // a reason other than Busy returns null, and initializePort raises the error.
        if (!result.handle) {
            throwCannotOpen(kOpenPrefix, portName_.view());
        }
    }
    return std::move(result.handle);
}

void HidPort::suspendResidentDriver() { ResidentDriver::instance().suspendResidentDriver(); }

void HidPort::resumeResidentDriver() { ResidentDriver::instance().resumeResidentDriver(); }

void HidPort::throwCannotOpen(std::wstring_view prefix, std::wstring_view name) {
    raise<UnableToOpenPortException>({prefix, L" Port ", L"\"", name, L"\"", L" can't be opened."});
}

void HidPort::receiveLoop() {
    const std::size_t capacity = capabilities_.inputReportLength;
    for (;;) {
        // This wait has no time-out, so only a report, a failure or the stop event ends it.
        // Closing must set the event before it joins.
        const HidIoResult result = handle_->readInputReport(inputReport_.data(), capacity,
                                                            HidDeviceHandle::kNoTimeout, *stop_);
        switch (result.status) {
            case HidIoStatus::Done:
                handleInputReport(inputReport_.data(), static_cast<std::uint32_t>(result.bytes));
                break;
            case HidIoStatus::Stopped:
                return;
            case HidIoStatus::TimedOut:
                break;
            case HidIoStatus::Failed:
                // A device that has gone keeps failing at once: pause instead of spinning.
                if (stop_->waitFor(kFailedReadPauseMs)) {
                    return;
                }
                break;
        }
    }
}

void HidPort::handleInputReport(const std::uint8_t* report, std::uint32_t length) {
    if (length <= kReportHeader || report[0] != kDataFromDevice) {
        return;
    }
    // The device's count is not taken beyond what arrived: a count of 62 in a 10-byte report
    // yields 8 data bytes.
    const std::uint32_t count = std::min<std::uint32_t>(report[1], length - kReportHeader);
    if (count == 0) {
        return;
    }
    std::lock_guard lock(ringMutex_);
    for (std::uint32_t i = 0; i < count; ++i) {
        // One slot stays empty so that equal indices mean an empty ring, not a full one.
        const std::uint32_t next = (writeIndex_ + 1) % kRingSize;
        if (next == readIndex_) {
            // With 10 bytes to store and 4 free places, the loop stops at i = 4 and counts 6 as
            // dropped.
            dropped_ += count - i;
            break;
        }
        ring_[writeIndex_] = report[kReportHeader + i];
        writeIndex_ = next;
    }
    dataEvent_ = true;
    dataArrived_.notify_all();
}

std::uint32_t HidPort::available() const {
    // Adding the ring size keeps the difference from going negative after a wrap: write index 3
    // and read index 1020 give 7 unread bytes.
    return static_cast<std::uint32_t>((writeIndex_ + kRingSize - readIndex_) % kRingSize);
}

std::uint32_t HidPort::takeFromRing(std::uint8_t* data, std::uint32_t length) {
    std::unique_lock lock(ringMutex_);
    // Skips the wait when enough is already there. A request for more than 1023 bytes can never be
    // met at once, so it waits out the full time unless the port closes.
    if (available() < length && !stopping_) {
        Clock& clock = currentClock();
        const std::uint32_t start = clock.tickCount();
        do {
            // dataEvent_ may be left over from a report that was already consumed, so a wake-up
            // proves nothing by itself; the loop condition counts the bytes again.
            clock.waitFor(dataArrived_, lock, kReadStepMs,
                          [this] { return dataEvent_ || stopping_; });
            dataEvent_ = false;
        } while (!stopping_ && available() < length && clock.tickCount() - start < kReadWaitMs);
    }
    const std::uint32_t count = std::min(available(), length);
    for (std::uint32_t i = 0; i < count; ++i) {
        data[i] = ring_[readIndex_];
        readIndex_ = (readIndex_ + 1) % kRingSize;
    }
    return count;
}

std::uint32_t HidPort::readBuffer(std::uint8_t* data, std::uint32_t length) {
    // With the retry, a silent device can hold the caller for about 4000 ms.
    return readBuffer(data, length, true);
}

std::uint32_t HidPort::readBuffer(std::uint8_t* data, std::uint32_t length, bool retry) {
    DeviceUse use(*this);
    if (!use || data == nullptr || length == 0) {
        return 0;
    }
    std::uint32_t count = takeFromRing(data, length);
    if (retry && count < length) {
        count += takeFromRing(data + count, length - count);
    }
    return count;
}

std::uint8_t HidPort::readByte() {
    DeviceUse use(*this);
    std::uint8_t value = 0;
    // A result of 0 is ambiguous: it is a received zero byte, a time-out or a closed port.
    return use && takeFromRing(&value, 1) == 1 ? value : 0;
}

void HidPort::writeByte(std::uint8_t value) { writeBuffer(&value, 1); }

void HidPort::writeBuffer(const std::uint8_t* data, std::uint32_t length) {
    DeviceUse use(*this);
    if (!use) {
        raise<CannotWriteToPortException>({kWriteErrorText});
    }
    const std::uint16_t reportLength = capabilities_.outputReportLength;
    // With a 65-byte report the chunk is 63, so 150 bytes go out as 63, 63 and 24.
    const std::uint32_t chunk = std::min<std::uint32_t>(reportLength - kReportHeader, kMaxChunk);
    while (length > 0) {
        if (stop_->isSet()) {
            return;  // closing: the rest counts as sent, as a chunk cut short by closing does
        }
        const std::uint32_t count = std::min(length, chunk);
        outputReport_[0] = kDataToDevice;
        outputReport_[1] = static_cast<std::uint8_t>(count);
        std::memcpy(outputReport_.data() + kReportHeader, data, count);

        // The whole report length is written even for a short chunk; the count byte tells the
        // device how much of it is data.
        const HidIoResult result =
            handle_->writeOutputReport(outputReport_.data(), reportLength, kWriteWaitMs, *stop_);
        switch (result.status) {
            case HidIoStatus::Done:
                if (result.bytes < reportLength) {
                    raise<CannotWriteToPortException>({kWriteErrorText});
                }
                break;
            case HidIoStatus::Stopped:
                // Leaves only the switch; the stop test at the top of the loop then ends the write
                // if bytes remain.
                break;  // closing: the chunk counts as done
            case HidIoStatus::Failed:
                raise<CannotWriteToPortException>(
                    {result.pending ? kWriteResultText : kWriteErrorText});
            case HidIoStatus::TimedOut:
                debugNote(
                    L"HidPort::writeBuffer -- ", toUtf8(devicePath_.view()),
                    "the device took no report within " + std::to_string(kWriteWaitMs) + " ms");
                raise<CannotWriteToPortException>({kWriteErrorText});
        }
        data += count;
        length -= count;
    }
}

void HidPort::clearBuffers() {
    {
        // The device is flushed before the ring is emptied, because the reader thread keeps
        // storing reports during the pause. The ring is reset even when the port is closed.
        DeviceUse use(*this);
        if (use) {
            currentClock().sleep(kClearWaitMs);
            handle_->flushInput();
        }
    }
    std::lock_guard lock(ringMutex_);
    readIndex_ = 0;
    writeIndex_ = 0;
}

void HidPort::setBaudRate(std::uint32_t rate) {
    // A native device has no rate to set, so the value is only remembered for getBaudRate.
    if (serialBridge_) {
        bool sent = false;
        {
            // The use ends with this block, so the failure branch below calls the resident driver
            // without holding up a close from another thread.
            DeviceUse use(*this);
            if (use) {
                outputReport_[0] = kBridgeBaudRate;
                // Most significant byte first: 19200 is 0x00004B00 and goes out as 00 00 4B 00.
                outputReport_[1] = static_cast<std::uint8_t>(rate >> 24);
                outputReport_[2] = static_cast<std::uint8_t>(rate >> 16);
                outputReport_[3] = static_cast<std::uint8_t>(rate >> 8);
                outputReport_[4] = static_cast<std::uint8_t>(rate);
                sent = handle_->setOutputReport(outputReport_.data(),
                                                capabilities_.outputReportLength);
            }
        }
        if (!sent) {
            ResidentDriver::instance().resumeResidentDriverImmediately();
            raise<ErrorOnInitializationException>({kSetBaudRatePrefix, kBaudRateText});
        }
    }
    // Reached only after success, so a failed change leaves the previous rate reported.
    baudRate_ = rate;
}

std::uint32_t HidPort::getBaudRate() { return baudRate_; }

bool HidPort::canSwitchBaudRate() { return serialBridge_; }

PortType HidPort::getPortType() { return PortType::UsbHid; }

int HidPort::getDevicePath(wchar_t* buffer, int max) {
    if (buffer != nullptr && max > 0) {
        copyBounded(buffer, static_cast<std::size_t>(max), devicePath_.view());
    }
    // The full length is returned even if the copy was cut short or no buffer was given, so a
    // caller can detect truncation.
    return static_cast<int>(devicePath_.size());
}

void HidPort::close() {
    {
        std::lock_guard lock(useMutex_);
        // Test and set under one lock let a single caller through to closeDevice; a repeated
        // close, such as the destructor's, returns here.
        if (closed_) {
            return;
        }
        closed_ = true;
    }
    closeDevice();
}

void HidPort::closeDevice() {
    {
        std::lock_guard lock(useMutex_);
        // Already set when coming from close(), but a failed constructor arrives here directly.
        closed_ = true;
    }
    if (!handle_) {
        return;
    }
    stop_->set();
    {
        // Set under the ring lock so that a read cannot check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(ringMutex_);
        stopping_ = true;
    }
    dataArrived_.notify_all();
    // Not joinable when the constructor failed before the thread was started.
    if (reader_.joinable()) {
        reader_.join();
    }
    {
        // The stop event has ended their waits; they leave at once.
        std::unique_lock lock(useMutex_);
        useEnded_.wait(lock, [this] { return usersOfDevice_ == 0; });
    }
    currentClock().sleep(kCloseFlushWaitMs);
    handle_->flushInput();
    {
        // The reader has been joined by now, so nothing can refill the ring after this reset.
        std::lock_guard lock(ringMutex_);
        readIndex_ = 0;
        writeIndex_ = 0;
    }
    // The handle goes before the resident driver is resumed below, so that the driver finds the
    // device free.
    handle_.reset();
    outputReport_.clear();
    inputReport_.clear();
    {
        std::lock_guard lock(useMutex_);
        capabilities_ = {};
    }
    if (residentDriverReleased_) {
        resumeResidentDriver();
    }
}

std::uint64_t HidPort::droppedBytes() const {
    std::lock_guard lock(ringMutex_);
    // The total covers the port's whole life: neither clearBuffers nor closing resets it.
    return dropped_;
}

HidCapabilities HidPort::capabilities() const {
    std::lock_guard lock(useMutex_);
    return capabilities_;
}

}  // namespace ZoDor
