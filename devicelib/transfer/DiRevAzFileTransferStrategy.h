#pragma once

#include "devicelib/platform/Text.h"
#include "devicelib/transfer/BrailleSystemVersion20010FileTransferStrategy.h"

namespace ZoDor {

// The file protocol of the DiRevAz generation, whose devices have directories: the
// BrailleSystem commands, frames and error codes with 512-byte upload blocks (device blocks
// of up to 514 bytes), names of up to 260 characters, the local file's date in the upload
// header, 64-bit sizes, and making, changing into and listing directories. Uploads and
// downloads run at 115200 baud where the port can switch (see the 20010 generation).
//
// State: the current directory (as last given to changeDirectory; list entries are named
// from it) and the running flag, which starts true and is only ever cleared: once a transfer
// was cancelled, every later upload, download and directory operation of this object returns
// at once, without traffic (not even a speed switch) and without an error. Both are used by the
// transaction thread; cancelTransfer may come from any thread.
//
// Services: those of the 20010 generation and 31, 32 (directories).
class DiRevAzFileTransferStrategy : public BrailleSystemVersion20010FileTransferStrategy {
public:
    static constexpr std::wstring_view kClassName = L"DiRevAzFileTransferStrategy";
    static constexpr std::size_t kUploadBlockSize = 512;
    static constexpr std::size_t kDownloadBlockSize = 514;
    static constexpr std::size_t kMaxNameChars = 260;

    DiRevAzFileTransferStrategy();

    void receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                     std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                     FileTransferSink* sink) override;
    void sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                  std::wstring_view localPath, std::uint64_t expectedSize,
                  FileTransferSink* sink) override;
    // MAKE_DIRECTORY with `path` (relative to the device's current directory, or absolute).
    void makeDirectory(SerialPort& port, std::wstring_view path) override;
    // CHANGE_DIRECTORY with `path`, kept as the current directory. Every failure empties the
    // current directory and is a CannotChangeToDirectoryException (a failure of another kind
    // becomes one with an empty message). An empty path names the directory the device is in:
    // nothing is sent and the current directory stays.
    void changeDirectory(SerialPort& port, std::wstring_view path) override;
    // Makes every missing directory of `path` (at most 260 characters, else
    // PathTooLongException) and leaves the device in it.
    void makePath(SerialPort& port, std::wstring_view path) override;
    // The files and folders of the device's current directory (folders flagged), named
    // from the current directory.
    std::size_t sendFileList(SerialPort& port, DeviceFileList& list) override;
    void sendDiskSpace(SerialPort& port, std::uint64_t& firstValue,
                       std::uint64_t& freeBytes) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FileTransferStrategy> clone() const override;
    std::string getTargetFileName(std::wstring_view source,
                                  std::wstring_view target) const override;

    std::wstring_view currentDirectory() const { return currentDirectory_.view(); }

protected:
    // The upload and the download themselves, between the speed switches.
    virtual void doReceiveFile(SerialPort& port, KestrixDevice& device,
                               std::wstring_view sourcePath, std::wstring_view targetName,
                               int tableNumber, std::uint8_t attribute, FileTransferSink* sink);
    virtual void DoSendFile(SerialPort& port, KestrixDevice& device,  // NOLINT: the device's name
                            std::wstring_view deviceFileName, std::wstring_view localPath,
                            std::uint64_t expectedSize, FileTransferSink* sink);

    std::size_t listDirectory(SerialPort& port, std::uint8_t command, std::wstring_view prefix,
                              DeviceFileList& list);

private:
    NameString currentDirectory_;
};

}  // namespace ZoDor
