#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/UploadStep.h"
#include "devicelib/firmware/FirmwareCheck.h"

namespace ZoDor {

class KestrixDevice;

// The firmware upload of the older displays, through the loader in their EPROM: reset and
// find the display, talk it into EPROM mode, count its flash banks through the address bits,
// erase them (more than two banks), send the file of each bank record by record and switch
// back to flash mode, where the new firmware starts. Works over any SerialPort.
//
// The firmware set is read and checked (FirmwareCheck) before the first byte that changes
// the display; a faulty set is refused with ErrorWhileLoadingHexFileException. Every wait
// goes through the process clock. cancel (any thread) stops the upload at its next check
// point; a cancelled upload sends the leave byte 0xFF and returns normally.
//
// Keeps a pointer to its device (not owned), from which it takes the device-type code and
// the cell count; offers service 11. The processor updates and restartSystem are not
// supported. Used on the device's transaction thread.
class EpromVersion11FirmwareUploadStrategy final : public FirmwareUploadStrategy {
public:
    explicit EpromVersion11FirmwareUploadStrategy(KestrixDevice& device);

    void loadFirmware(SerialPort& port, std::wstring_view path,
                      FirmwareUploadProgressSink* sink) override;
    void cancel() override;
    void executeBrailleFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                      SecondaryFirmwareUploadProgressSink* sink) override;
    void executeUsbFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                  SecondaryFirmwareUploadProgressSink* sink) override;
    bool isServiceSupported(int code) const override;
    bool restartSystem(SerialPort& port, bool normalMode) override;
    std::unique_ptr<FirmwareUploadStrategy> clone() const override;

    // The firmware set of `path`: its number of files, their total size and the base name of
    // the continuation files. Reports step 0 first. Throws NoHexFileFoundException when the
    // chosen file does not exist, HexFilesAreEmptyException when all files are empty, and the
    // WinFile errors.
    void countFirmwareFiles(std::wstring_view path, int& count, std::uint64_t& totalSize,
                            std::wstring& baseName, FirmwareUploadProgressSink* sink);

    // The dot patterns of "Firmware Upload..." shown on the display during the upload.
    static constexpr std::uint8_t kUploadMessage[18] = {0x4B, 0x0A, 0x17, 0x0D, 0x3A, 0x01,
                                                        0x17, 0x11, 0x00, 0x65, 0x0F, 0x07,
                                                        0x15, 0x01, 0x19, 0x04, 0x04, 0x04};

private:
    std::vector<FirmwareFileSet::Member> firmwareSet(std::wstring_view path,
                                                     std::uint64_t& totalSize,
                                                     FirmwareUploadProgressSink* sink);
    void switchToEpromMode(SerialPort& port, FirmwareUploadProgressSink* sink);
    void showUploadMessage(SerialPort& port);
    void switchMexToEpromMode(SerialPort& port);
    bool setAddressBit(SerialPort& port, int bit, int value);
    int countFlashBanks(SerialPort& port, FirmwareUploadProgressSink* sink);
    void switchToFlashBank(SerialPort& port, int bank, int bankCount);
    void deleteFlashMemory(SerialPort& port, int bankCount, FirmwareUploadProgressSink* sink);
    void uploadFiles(SerialPort& port, const std::vector<FirmwareFile>& files, int bankCount,
                     std::uint64_t totalSize, FirmwareUploadProgressSink* sink);
    void sendRecord(SerialPort& port, std::span<const std::uint8_t> record, bool settleFirst);
    void switchToFlashMode(SerialPort& port, FirmwareUploadProgressSink* sink);
    // The leave byte after a cancel: 0xFF, the wait (when given), clearBuffers.
    static void leave(SerialPort& port, std::uint32_t waitMs);
    void step(FirmwareUploadProgressSink* sink, UploadStep code) const;

    KestrixDevice* device_;
    std::atomic<bool> running_{false};
};

}  // namespace ZoDor
