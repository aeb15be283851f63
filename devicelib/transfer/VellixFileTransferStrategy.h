#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/transfer/VellixBlock.h"

namespace ZoDor {

// The file upload of the Vellix displays, the only transfer they know: the file in 512-byte
// blocks padded with blanks (VellixBlock), each followed by SYNC and answered by an ACK
// (VellixAcknowledgement), then the index of its marks (VellixMarkerIndex), then the end byte.
// Every file carries a braille table number from 0 to 9 and an eight-character name. A start
// command that is not acknowledged is tried once more after a reset of the device's protocol
// state.
//
// The whole source file is read once to build the index (files above 2 GiB are refused) and
// then streamed a second time for the upload.
//
// State: the running flag (atomic), set by receiveFile, cleared by cancelTransfer from any
// thread and read between blocks. clone gives a new object with the flag false.
//
// Services: 4, 17.
class VellixFileTransferStrategy : public FileTransferStrategy {
public:
    static constexpr std::wstring_view kClassName = L"VellixFileTransferStrategy";
    static constexpr std::uint8_t kCommand = 0x05;
    static constexpr std::uint8_t kStartUpload = 0x02;
    static constexpr std::uint8_t kCancelUpload = 0x08;
    static constexpr std::uint8_t kResetProtocol = 0xFF;
    static constexpr std::uint8_t kSync = 0x16;
    static constexpr std::uint8_t kEndOfUpload = 0x04;

    // `attribute` is not used by this family. A cancel sends the cancel command and throws
    // TransmissionCanceledByUserException "Transmission cancelled by User" (no prefix).
    void receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                     std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                     FileTransferSink* sink) override;
    void sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                  std::wstring_view localPath, std::uint64_t expectedSize,
                  FileTransferSink* sink) override;
    void makeDirectory(SerialPort& port, std::wstring_view path) override;
    void changeDirectory(SerialPort& port, std::wstring_view path) override;
    void makePath(SerialPort& port, std::wstring_view path) override;
    std::size_t sendFileList(SerialPort& port, DeviceFileList& list) override;
    std::size_t sendFolderList(SerialPort& port, DeviceFileList& list) override;
    void sendDiskSpace(SerialPort& port, std::uint64_t& firstValue,
                       std::uint64_t& freeBytes) override;
    void deleteFile(SerialPort& port, std::wstring_view name) override;
    void renameFile(SerialPort& port, std::wstring_view oldName,
                    std::wstring_view newName) override;
    bool isVellixFamily() const override;
    void cancelTransfer() override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FileTransferStrategy> clone() const override;

    // VellixAcknowledgement::waitForAck and ::raiseVellixDeviceError with this port.
    void waitForAck(SerialPort& port, std::wstring_view prefix) const;
    [[noreturn]] void raiseVellixDeviceError(SerialPort& port, std::uint8_t code,
                                             std::wstring_view prefix) const;
    // The short name of the header: the first eight characters of `targetName` (of
    // `sourceName` when the target is empty). An empty source throws
    // IllegalSourceFileNameException "SourceFileName is empty.".
    VellixBlock::ShortName buildTargetFileName(std::wstring_view targetName,
                                               std::wstring_view sourceName) const;
    // InvalidArgumentException for a number below 0 or above 9.
    void checkBrailleTableNumber(int tableNumber) const;

private:
    void startUpload(SerialPort& port, std::wstring_view prefix) const;
    [[noreturn]] void cancelUpload(SerialPort& port, std::wstring_view prefix) const;

    std::atomic<bool> running_{false};
};

}  // namespace ZoDor
