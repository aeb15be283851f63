/*
 * Uploads main firmware to a display through its loader, and follows a display that programs a
 * secondary processor from a stored file. Both paths talk in ExtendedPacket exchanges; on the main
 * path a failed exchange becomes false, and loadFirmware turns that into the exception of the
 * step. A restart can replace the port, so restart and uploadHexFile take the port pointer by
 * reference and later steps have to use the updated pointer. The flag running_ is set by
 * loadFirmware, cleared by cancel and read before each record.
 */
#include "devicelib/firmware/DiRevAzFirmwareUploadStrategy.h"

#include <algorithm>
#include <array>
#include <vector>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/FirmwareUploadProgressSink.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/FirmwareCheck.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/port/HidDeviceList.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::wstring_view kLoadPrefix = L"DiRevAzFirmwareUploadStrategy::loadFirmware -- ";
constexpr std::wstring_view kProcessorPrefix =
    L"DiRevAzFirmwareUploadStrategy::updateSecondaryProcessor -- ";

constexpr std::uint8_t kRestart = 0x99;
constexpr std::uint8_t kFlashLock = 0x4A;
constexpr std::uint8_t kEraseFlash = 0x4B;
constexpr std::uint8_t kBeginHexUpload = 0x4C;
constexpr std::uint8_t kHexRecord = 0x4D;
constexpr std::uint8_t kEndHexUpload = 0x4E;
constexpr std::uint8_t kAbortHexUpload = 0x4F;
constexpr std::uint8_t kIntoLoader = 1;
constexpr std::uint8_t kNormalMode = 0;

constexpr std::uint8_t kProcessorStart = 0x5A;
constexpr std::uint8_t kReportStart = 0x79;
constexpr std::uint8_t kProgressReport = '[';
constexpr std::uint8_t kFinalReport = '\\';
// Counted after the start byte, which awaitReportStart has already consumed.
constexpr std::size_t kReportSize = 6;
constexpr std::size_t kReportKind = 2;
constexpr std::size_t kReportValue = 4;
// With the target byte in front, the longest name makes a payload of 254 bytes.
constexpr std::size_t kMaxProcessorFileName = 253;
constexpr std::uint32_t kBraillePassMs = 5000;
constexpr std::uint32_t kUsbPassMs = 25000;
// After a read that gave nothing at once (a port that fails without waiting), so that the
// wait for a report stays a wait.
constexpr std::uint32_t kEmptyReadPauseMs = 50;
constexpr int kFullPercent = 100;

constexpr std::wstring_view kUnfinished = L"Cannot finish updating secondary processor.";

// Gives raise a plain two-argument signature, so that kResultCodes can hold its address for each
// exception class.
template <class E>
[[noreturn]] void raiseAs(std::wstring_view prefix, std::wstring_view text) {
    raise<E>({prefix, text});
}

// The final report's result codes; any other code fails as ErrorWhileLoadingHexFile.
struct ResultCode {
    std::uint8_t code;
    void (*raise)(std::wstring_view, std::wstring_view);
};
// Code 0 is absent because it means success and returns before the table is searched.
constexpr ResultCode kResultCodes[] = {
    {1, &raiseAs<HexFilesAreEmptyException>},
    {2, &raiseAs<NoHexFileFoundException>},
    {3, &raiseAs<CannotSwitchToEpromException>},
};

void sleep(std::uint32_t ms) { currentClock().sleep(ms); }

// The byte sent is 1 or 2, not the enumerator's own value; 0 results only from a value outside the
// two cases.
std::uint8_t processorTarget(SecondaryProcessor processor) {
    switch (processor) {
        case SecondaryProcessor::Braille:
            return 1;
        case SecondaryProcessor::Usb:
            return 2;
    }
    return 0;
}

// Paths that differ only beyond kMaxNameChars count as equal, so a path cut at that length still
// matches its full form.
bool samePath(std::wstring_view a, std::wstring_view b) {
    return a.substr(0, kMaxNameChars) == b.substr(0, kMaxNameChars);
}

}  // namespace

DiRevAzFirmwareUploadStrategy::DiRevAzFirmwareUploadStrategy(KestrixDevice& device)
    : device_(&device) {}

void DiRevAzFirmwareUploadStrategy::step(FirmwareUploadProgressSink* sink, UploadStep code) const {
    if (sink != nullptr) {
        sink->onStep(device_, code);
    }
}

bool DiRevAzFirmwareUploadStrategy::command(SerialPort& port, std::uint8_t code,
                                            std::span<const std::uint8_t> data, bool clear,
                                            std::uint32_t waitMs) {
    try {
        // Drops leftovers of an earlier exchange, which would otherwise be read as the answer to
        // this command.
        if (clear) {
            port.clearBuffers();
        }
        ExtendedPacket::send(port, device_->getDeviceType(), code, data);
        // The wait lies between sending and reading, so a slow command such as the erase gets its
        // time before the answer is expected.
        if (waitMs != 0) {
            sleep(waitMs);
        }
        return ExtendedPacket::isAcknowledgement(
            ExtendedPacket::read(port, ExtendedPacket::kAckSize));
    } catch (const KxException&) {
        // A port failure and a negative answer look the same to the caller.
        return false;
    }
}

bool DiRevAzFirmwareUploadStrategy::setFlashLock(SerialPort& port, bool lock) {
    const std::uint8_t value = lock ? 1 : 0;
    return command(port, kFlashLock, {&value, 1}, true);
}

bool DiRevAzFirmwareUploadStrategy::eraseFlash(SerialPort& port) {
    return command(port, kEraseFlash, {}, true, kEraseWaitMs);
}

// Sends the restart command, waits for the display to return to the bus and reopens its port.
// `port` changes only on success; after false it still holds the old pointer, even if the display
// has already restarted.
bool DiRevAzFirmwareUploadStrategy::restart(SerialPort*& port, std::uint8_t mode) {
    // Has to be listed before the command, while the display is still on the bus; its count is the
    // target for the polling below.
    HidDeviceList before;
    listHidDevices(before);
    if (!command(*port, kRestart, {&mode, 1}, true)) {
        return false;
    }
    // Gives the display time to leave the bus. Without it the first poll could count the old entry
    // and take the display as already back.
    sleep(kRestartWaitMs);
    HidDeviceList after;
    if (before.count() > 0) {
        bool back = false;
        // 201 polls of 100 ms add up to 20.1 s, so with the first 3 s a missing display is given
        // up after about 23 s, plus the time the listings take.
        for (int poll = 0; poll < kRestartPolls && !back; ++poll) {
            listHidDevices(after);
            sleep(kRestartPollMs);
            // Only the number of devices is compared: with two before, a list of one keeps polling
            // and a list of two or more ends it.
            back = after.count() >= before.count();
        }
        if (!back) {
            return false;
        }
    }
    std::wstring path;
    // A single device is taken without comparing paths, since its path may have changed with the
    // restart.
    if (after.count() <= 1) {
        path = after.devicePath(0);
    } else {
        const std::wstring_view current = device_->getHidPath();
        for (std::size_t i = 0; i < after.count() && path.empty(); ++i) {
            if (samePath(after.devicePath(i), current)) {
                path = after.devicePath(i);
            }
        }
    }
    // With several devices and none under the old path, the restart fails rather than picking some
    // other display.
    if (path.empty()) {
        return false;
    }
    // From here on the caller has to work through the updated pointer, not the port it had before.
    port = device_->reopenHidPort(path);
    return true;
}

// A refused command, a port error and a cancel all come back as false, and loadFirmware reports
// them with one message.
bool DiRevAzFirmwareUploadStrategy::uploadHexFile(SerialPort*& port, const FirmwareFile& file,
                                                  FirmwareUploadProgressSink* sink) {
    try {
        if (!command(*port, kBeginHexUpload, {}, true)) {
            return false;
        }
        const std::uint64_t n = file.data.size();
        step(sink, UploadStep::SendingFirmwareData);
        // The last two arguments run from 0 through each record's boundary up to n, the size of
        // the file's data.
        if (sink != nullptr) {
            sink->onProgress(device_, file.name, 1, 0, n, n, 0, 0);
        }
        for (const HexRecord& record : file.records) {
            if (!running_.load()) {
                // Both results are dropped because the upload has failed either way. The flag is
                // checked only before a record, so a cancel that arrives during the last one no
                // longer stops the upload.
                command(*port, kAbortHexUpload, {}, false);
                restart(port, kNormalMode);
                return false;
            }
            // Each record is acknowledged before the next goes out, so at most one is in flight.
            if (!command(*port, kHexRecord, record.text(file.data), false)) {
                return false;
            }
            if (sink != nullptr) {
                sink->onProgress(device_, file.name, 1, 0, n, n, record.boundary, record.boundary);
            }
        }
        // Reports the full size whatever the last boundary was. This happens before the end
        // command, so full progress does not yet mean success.
        if (sink != nullptr) {
            sink->onProgress(device_, file.name, 1, 0, n, n, n, n);
        }
        return command(*port, kEndHexUpload, {}, true);
    } catch (const KxException&) {
        return false;
    }
}

void DiRevAzFirmwareUploadStrategy::loadFirmware(SerialPort& port, std::wstring_view path,
                                                 FirmwareUploadProgressSink* sink) {
    // Clears a cancel left over from an earlier upload. A cancel during the restarts or the erase
    // takes effect before the first record.
    running_.store(true);
    // restart finds the display again through the list of HID devices, so another kind of port
    // cannot be followed.
    if (port.getPortType() != PortType::UsbHid) {
        raise<NoDeviceFoundException>({kLoadPrefix, L"No USB-HID port used."});
    }
    // Nothing has reached the display yet: a missing or faulty file is refused here.
    const FirmwareCheck::Report checked = FirmwareCheck::checkIapFile(path);
    if (checked.fault) {
        FirmwareCheck::raiseFault(kLoadPrefix, *checked.fault);
    }
    // Follows the display across restarts; after the first one, `port` may no longer be the port
    // in use.
    SerialPort* current = &port;
    step(sink, UploadStep::SwitchingToEpromMode);
    if (!restart(current, kIntoLoader)) {
        raise<CannotSwitchToEpromException>({kLoadPrefix, L"Cannot switch into IAP mode."});
    }
    step(sink, UploadStep::ErasingFlashMemory);
    if (!setFlashLock(*current, false)) {
        raise<CannotDeleteFlashException>({kLoadPrefix, L"Cannot unlock flash."});
    }
    if (!restart(current, kIntoLoader)) {
        raise<CannotDeleteFlashException>(
            {kLoadPrefix, L"Cannot restart system after unlock flash."});
    }
    // Reached only after both the unlock and the second loader restart have succeeded.
    if (!eraseFlash(*current)) {
        raise<CannotDeleteFlashException>({kLoadPrefix, L"Cannot erase flash."});
    }
    step(sink, UploadStep::SendingFirmwareData);
    // Only the first file of the report is sent; this relies on a report without a fault holding
    // at least one.
    if (!uploadHexFile(current, checked.files.front(), sink)) {
        raise<ErrorWhileLoadingHexFileException>({kLoadPrefix, L"Cannot upload hex file."});
    }
    setFlashLock(*current, true);  // a display that stays unlocked still runs the firmware
    step(sink, UploadStep::SwitchingToFlashMode);
    // A failure here comes after the display has accepted the whole file.
    if (!restart(current, kNormalMode)) {
        raise<CannotSwitchToFlashException>(
            {kLoadPrefix, L"Cannot restart system in normal mode."});
    }
}

bool DiRevAzFirmwareUploadStrategy::awaitReportStart(SerialPort& port, std::uint32_t passMs) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    // The time is checked only between reads, so a pass can overrun by one read and one pause.
    while (clock.tickCount() - start < passMs) {
        const std::uint32_t before = clock.tickCount();
        bool empty = false;
        try {
            const std::uint8_t byte = port.readByte();
            if (byte == kReportStart) {
                return true;
            }
            // A zero byte is treated like a failed read; any other byte that is not the start is
            // skipped and the next is read at once.
            empty = byte == 0;
        } catch (const KxException&) {
            empty = true;  // read errors are ignored while waiting
        }
        if (empty && clock.tickCount() == before) {
            sleep(kEmptyReadPauseMs);
        }
    }
    return false;
}

void DiRevAzFirmwareUploadStrategy::updateSecondaryProcessor(
    SerialPort& port, SecondaryProcessor processor, std::wstring_view fileName,
    SecondaryFirmwareUploadProgressSink* sink) {
    // Checked before anything is sent, so a refused name leaves the display untouched.
    if (fileName.size() > kMaxProcessorFileName) {
        raise<IllegalTargetFileNameException>({kProcessorPrefix, L"TargetFilename too long."});
    }
    // The payload is the target byte followed by the name: "A.HEX" for the USB processor becomes
    // 02 41 2E 48 45 58.
    std::vector<std::uint8_t> data;
    data.reserve(fileName.size() + 1);
    data.push_back(processorTarget(processor));
    for (wchar_t c : fileName) {
        // Only the low byte of each character is sent, so the name has to consist of characters
        // that fit in one byte.
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    port.clearBuffers();
    // Unlike command, this exchange lets port exceptions through to the caller.
    ExtendedPacket::send(port, device_->getDeviceType(), kProcessorStart, data);
    if (!ExtendedPacket::isAcknowledgement(ExtendedPacket::read(port, ExtendedPacket::kAckSize))) {
        raise<NoDeviceFoundException>(
            {kProcessorPrefix, L"Cannot start secondary firmware upload."});
    }
    port.clearBuffers();
    const std::uint32_t passMs =
        processor == SecondaryProcessor::Braille ? kBraillePassMs : kUsbPassMs;
    // A bound in time, not in reports: a display may report every percent on its way.
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    const std::uint32_t wholeWaitMs = kWholeWaitPasses * passMs;
    int silentPasses = 0;
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 gives 0x200, or 512 ms.
        const std::uint32_t waited = clock.tickCount() - start;
        if (waited >= wholeWaitMs) {
            break;
        }
        // The last pass is shortened to the time left: for the braille processor, 498000 ms waited
        // leaves 2000 ms instead of 5000.
        if (!awaitReportStart(port, std::min(passMs, wholeWaitMs - waited))) {
            if (++silentPasses >= kSilentPassLimit) {
                break;
            }
            continue;
        }
        // Only passes in a row count: after two silent ones, a report allows two more before the
        // third ends the wait.
        silentPasses = 0;
        ExtendedPacket::Answer report;
        try {
            report = ExtendedPacket::read(port, kReportSize);
        } catch (const KxException&) {
            // Nothing arrived after the start byte: a short report like any other.
        }
        // A failed read leaves the answer short, so it ends here, before any byte of the report is
        // looked at.
        if (report.bytes.size() != kReportSize || !report.complete()) {
            raise<ErrorWhileLoadingHexFileException>(
                {kProcessorPrefix, L"unknown response from device"});
        }
        const std::uint8_t value = report.at(kReportValue);
        switch (report.at(kReportKind)) {
            case kProgressReport:
                debugOutput(L"updating progress: " + std::to_wstring(value) + L" \n");
                if (sink != nullptr) {
                    sink->onProgress(device_, processor, fileName,
                                     std::min<int>(value, kFullPercent));
                }
                // Continues the outer loop, to wait for the next report.
                continue;
            case kFinalReport:
                debugOutput(L"finish updating progress with code: " + std::to_wstring(value) +
                            L" \n");
                // The only way out of this method without an exception.
                if (value == 0) {
                    if (sink != nullptr) {
                        sink->onProgress(device_, processor, fileName, kFullPercent);
                    }
                    return;
                }
                // A matching entry throws, so the code after the loop runs only for codes not in
                // the table, such as 7.
                for (const ResultCode& result : kResultCodes) {
                    if (result.code == value) {
                        result.raise(kProcessorPrefix, kUnfinished);
                    }
                }
                raise<ErrorWhileLoadingHexFileException>({kProcessorPrefix, kUnfinished});
            default:
                raise<ErrorWhileLoadingHexFileException>(
                    {kProcessorPrefix, L"unknown response from device"});
        }
    }
    // The display stopped reporting, or never ends: the update is not known to be done.
    raise<ErrorWhileLoadingHexFileException>({kProcessorPrefix, kUnfinished});
}

void DiRevAzFirmwareUploadStrategy::executeBrailleFirmwareUpdate(
    SerialPort& port, std::wstring_view fileName, SecondaryFirmwareUploadProgressSink* sink) {
    updateSecondaryProcessor(port, SecondaryProcessor::Braille, fileName, sink);
}

void DiRevAzFirmwareUploadStrategy::executeUsbFirmwareUpdate(
    SerialPort& port, std::wstring_view fileName, SecondaryFirmwareUploadProgressSink* sink) {
    updateSecondaryProcessor(port, SecondaryProcessor::Usb, fileName, sink);
}

// Only sets the flag and returns at once; the upload notices it later. updateSecondaryProcessor
// does not read the flag, so its wait goes on.
void DiRevAzFirmwareUploadStrategy::cancel() { running_.store(false); }

bool DiRevAzFirmwareUploadStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kFirmwareUpload || code == ServiceCode::kBrailleProcessorFirmware ||
           code == ServiceCode::kUsbProcessorFirmware;
}

bool DiRevAzFirmwareUploadStrategy::restartSystem(SerialPort& port, bool normalMode) {
    // The updated pointer stays local, so the caller has to get the new port from the device.
    SerialPort* current = &port;
    return restart(current, normalMode ? kNormalMode : kIntoLoader);
}

std::unique_ptr<FirmwareUploadStrategy> DiRevAzFirmwareUploadStrategy::clone() const {
    // The clone shares the device pointer but starts with its own cleared running_ flag, so
    // cancelling one does not stop the other.
    return std::make_unique<DiRevAzFirmwareUploadStrategy>(*device_);
}

}  // namespace ZoDor
