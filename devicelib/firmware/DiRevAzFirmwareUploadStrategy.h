#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"
#include "devicelib/core/UploadStep.h"

namespace ZoDor {

class KestrixDevice;
struct FirmwareFile;

// The in-application (IAP) firmware upload of the displays of the DiRevAz family over
// USB-HID, and the update of their secondary processors.
//
// Main firmware: restart into the IAP loader, unlock the flash, restart the loader once
// more, erase, send the hex file record by record in extended packets, lock the flash and
// restart in normal mode. At each restart the display leaves the USB bus and comes back,
// possibly under a new path: the strategy enumerates the HID devices (listHidDevices) until
// as many are back as before, at most 201 times, chooses the path (the only device, or the
// one under the device's current path) and lets the device reopen its port there
// (KestrixDevice::reopenHidPort); from then on it works on the new port. The file is read
// and checked (FirmwareCheck) before the first restart. cancel (any thread) is honoured
// between records: the upload is aborted, the display restarted in normal mode and the
// upload fails with "Cannot upload hex file.".
//
// Secondary processors: the display's firmware programs the braille processor (0) or the
// USB processor (1) from a file already stored on the display; the strategy starts it and
// follows its reports. The wait is bounded: three passes in a row without a report (15 s for
// the braille processor, 75 s for the USB processor), and 100 passes' time in all (500 s and
// 2500 s), however many progress reports come meanwhile.
//
// The command operations never throw; failures of loadFirmware are the exceptions of its
// steps. Keeps a pointer to its device (not owned); services 11, 29 and 30. Used on the
// device's transaction thread.
class DiRevAzFirmwareUploadStrategy : public FirmwareUploadStrategy {
public:
    explicit DiRevAzFirmwareUploadStrategy(KestrixDevice& device);

    void loadFirmware(SerialPort& port, std::wstring_view path,
                      FirmwareUploadProgressSink* sink) override;
    void cancel() override;
    void executeBrailleFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                      SecondaryFirmwareUploadProgressSink* sink) override;
    void executeUsbFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                  SecondaryFirmwareUploadProgressSink* sink) override;
    bool isServiceSupported(int code) const override;
    // Restarts in normal mode (true) or into the IAP loader; false when the display did not
    // answer or was not found again. The device's port is then a new one.
    bool restartSystem(SerialPort& port, bool normalMode) override;
    std::unique_ptr<FirmwareUploadStrategy> clone() const override;

    // The display's firmware programs `processor` from the stored file `fileName` (at most
    // 253 characters, sent one byte each).
    void updateSecondaryProcessor(SerialPort& port, SecondaryProcessor processor,
                                  std::wstring_view fileName,
                                  SecondaryFirmwareUploadProgressSink* sink);

    static constexpr int kRestartPolls = 201;
    static constexpr std::uint32_t kRestartWaitMs = 3000;
    static constexpr std::uint32_t kRestartPollMs = 100;
    static constexpr std::uint32_t kEraseWaitMs = 6000;
    static constexpr int kSilentPassLimit = 3;
    static constexpr std::uint32_t kWholeWaitPasses = 100;

private:
    bool restart(SerialPort*& port, std::uint8_t mode);
    bool setFlashLock(SerialPort& port, bool lock);
    bool eraseFlash(SerialPort& port);
    bool uploadHexFile(SerialPort*& port, const FirmwareFile& file,
                       FirmwareUploadProgressSink* sink);
    // clearBuffers (when `clear`), the command packet, the wait, the 6-byte answer: whether
    // it signals success. Never throws.
    bool command(SerialPort& port, std::uint8_t code, std::span<const std::uint8_t> data,
                 bool clear, std::uint32_t waitMs = 0);
    // Reads until 0x79 arrives or `passMs` have passed on the tick counter.
    static bool awaitReportStart(SerialPort& port, std::uint32_t passMs);
    void step(FirmwareUploadProgressSink* sink, UploadStep code) const;

    KestrixDevice* device_;
    std::atomic<bool> running_{false};
};

}  // namespace ZoDor
