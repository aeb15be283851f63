#pragma once

#include "devicelib/core/FileTransferStrategy.h"

namespace ZoDor {

// For devices without file transfer: every device operation throws
// WrongProtocolVersionException with "NoFileTransferStrategy::<operation> -- "; no service
// is supported, isVellixFamily is false and cancelTransfer does nothing. The mass-storage
// operations are those of every file transfer strategy. Stateless.
class NoFileTransferStrategy final : public FileTransferStrategy {
public:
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
};

}  // namespace ZoDor
