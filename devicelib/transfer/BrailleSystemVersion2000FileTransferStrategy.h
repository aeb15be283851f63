#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/transfer/DeviceFileListParser.h"
#include "devicelib/transfer/DeviceFileName.h"

namespace ZoDor {

// The BrailleSystem file protocol, first generation: uploads in confirmed 78-byte blocks,
// downloads of blocks of up to 80 bytes, the file list and the disk space. Directories,
// deleting and renaming are not supported here (later generations add them).
//
// Every command byte and frame is confirmed (BrailleSystemConfirmation); device error codes
// become exceptions through the device error table. A download writes a staged local file
// (DownloadFile) that reaches the target path only when the whole file has arrived: a failed
// or cancelled download leaves no local file.
//
// State: the running flag, an atomic set by receiveFile and sendFile, cleared by
// cancelTransfer from any thread and read between blocks; a cancel takes effect at the next
// block boundary. clone gives a new object with the flag false. Owned by its device; used on
// its transaction thread.
//
// Services: 4, 5, 6, 7, 8, 15.
class BrailleSystemVersion2000FileTransferStrategy : public FileTransferStrategy {
public:
    static constexpr std::wstring_view kClassName = L"BrailleSystemVersion2000FileTransferStrategy";
    static constexpr std::size_t kUploadBlockSize = 78;
    static constexpr std::size_t kDownloadBlockSize = 80;
    static constexpr std::size_t kMaxNameChars = 64;
    // Stands for the size of a local file whose size cannot be read.
    static constexpr std::uint64_t kUnknownSize = 0xFFFFFFFFu;
    // The collected file list may not grow beyond this.
    static constexpr std::size_t kMaxListBytes = std::size_t{16} * 1024 * 1024;

    BrailleSystemVersion2000FileTransferStrategy() = default;

    // Stores the local file `sourcePath` on the device as `targetName` with the header
    // attribute byte `attribute` (`tableNumber` is not used by this family). Refuses before
    // any transfer when the device has less free space than the file needs (a file whose
    // size cannot be read is sent without that test). A cancel before the first block ends
    // silently; a later one sends CANCEL_UPLOAD and throws TransmissionCanceledByUserException.
    void receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                     std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                     FileTransferSink* sink) override;
    // Copies the device's file `deviceFileName` to `localPath` (replacing a file there only
    // once the copy is complete). A cancel answers the next block with NAK and code 23 and
    // throws TransmissionCanceledByUserException; a device cancel is confirmed and thrown as
    // well. No local file remains after any failure.
    void sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                  std::wstring_view localPath, std::uint64_t expectedSize,
                  FileTransferSink* sink) override;
    void makeDirectory(SerialPort& port, std::wstring_view path) override;
    void changeDirectory(SerialPort& port, std::wstring_view path) override;
    void makePath(SerialPort& port, std::wstring_view path) override;
    // Appends the device's files; on a malformed list nothing is appended.
    std::size_t sendFileList(SerialPort& port, DeviceFileList& list) override;
    std::size_t sendFolderList(SerialPort& port, DeviceFileList& list) override;
    // The first value is the device's, passed through; the second the free bytes.
    void sendDiskSpace(SerialPort& port, std::uint64_t& firstValue,
                       std::uint64_t& freeBytes) override;
    void deleteFile(SerialPort& port, std::wstring_view name) override;
    void renameFile(SerialPort& port, std::wstring_view oldName,
                    std::wstring_view newName) override;
    bool isVellixFamily() const override;
    void cancelTransfer() override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FileTransferStrategy> clone() const override;

    // The ANSI name an upload stores the file under (see DeviceFileName::target), with this
    // generation's limit of 64 characters; uploads ask it through this (virtual) operation.
    virtual std::string getTargetFileName(std::wstring_view source, std::wstring_view target) const;

    bool isRunning() const { return running_.load(); }

protected:
    struct UploadRules {
        std::wstring_view prefix;
        std::size_t blockSize;
        bool datedHeader;        // DiRevAz: the local file's date in the header
        bool progressEachBlock;  // DiRevAz; else about every 50 blocks
    };
    struct DownloadRules {
        std::wstring_view prefix;
        std::size_t maxBlock;
        std::size_t maxNameBytes;
        std::wstring_view emptyLocalPathText;
    };
    struct ListRules {
        std::wstring_view prefix;
        std::uint8_t command;
        std::size_t maxBlock;
        DeviceFileListParser::Layout layout;
    };

    // The upload, once the generation has dealt with the running flag.
    void upload(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                std::wstring_view targetName, std::uint8_t attribute, FileTransferSink* sink,
                const UploadRules& rules);
    // The download, once the generation has dealt with the running flag.
    void download(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                  std::wstring_view localPath, std::uint64_t expectedSize, FileTransferSink* sink,
                  const DownloadRules& rules);
    std::size_t collectList(SerialPort& port, const ListRules& rules, std::wstring_view directory,
                            DeviceFileList& list);
    // GET_DISK_SPACE with two big-endian values of `valueBytes` each.
    void readDiskSpace(SerialPort& port, std::size_t valueBytes, std::wstring_view prefix,
                       std::uint64_t& firstValue, std::uint64_t& freeBytes);
    static constexpr std::wstring_view kCanceledOnPcText =
        L"Transmission canceled by user (PC side).";

    std::atomic<bool> running_{false};
};

}  // namespace ZoDor
