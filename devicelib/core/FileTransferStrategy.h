#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"
#include "devicelib/transfer/DeviceFileEntry.h"

namespace ZoDor {

class FileTransferSink;
class KestrixDevice;
class SerialPort;

// Moves files between the computer and a display and manages the display's directories.
// Operations are named from the device's side: receiveFile stores a local file on the
// device, sendFile copies a device file to the computer.
//
// Owned by its KestrixDevice; never owns or keeps a port (each call gets the open port).
// Called on the device's transaction thread, except cancelTransfer, which another thread may
// call while a transfer runs (it only clears an atomic running flag).
//
// Generations from the BrailleSystem 20010 family on add switchBaudRate after the destructor;
// it is not part of this interface.
class FileTransferStrategy {
public:
    // `tableNumber` is used only by the Vellix family; `attribute` is the header attribute
    // byte. `device` is passed on to the sink as the sender; `sink` may be null.
    virtual void receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                             std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                             FileTransferSink* sink) = 0;
    // `expectedSize` is used for progress only; `sink` may be null.
    virtual void sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                          std::wstring_view localPath, std::uint64_t expectedSize,
                          FileTransferSink* sink) = 0;
    virtual void makeDirectory(SerialPort& port, std::wstring_view path) = 0;
    virtual void changeDirectory(SerialPort& port, std::wstring_view path) = 0;
    virtual void makePath(SerialPort& port, std::wstring_view path) = 0;
    // Append to `list`; return the number of entries in the list afterwards.
    virtual std::size_t sendFileList(SerialPort& port, DeviceFileList& list) = 0;
    virtual std::size_t sendFolderList(SerialPort& port, DeviceFileList& list) = 0;
    virtual void sendDiskSpace(SerialPort& port, std::uint64_t& firstValue,
                               std::uint64_t& freeBytes) = 0;
    virtual void deleteFile(SerialPort& port, std::wstring_view name) = 0;
    virtual void renameFile(SerialPort& port, std::wstring_view oldName,
                            std::wstring_view newName) = 0;
    virtual bool isVellixFamily() const = 0;
    // Clears the running flag; a transfer stops at its next check point. Any thread.
    virtual void cancelTransfer() = 0;
    // No file transfer family speaks the mass-storage commands (they belong to the
    // maintenance strategy): these three throw WrongProtocolVersionException with
    // "NoMassStorageProtocolStrategy::<operation> -- " unless a family overrides them.
    virtual void checkMassStorageProtocolActive(SerialPort& port) {
        (void)port;
        serviceNotSupported(L"NoMassStorageProtocolStrategy::checkMassStorageProtocolActive -- ");
    }
    virtual void lockMassStorageProtocol(SerialPort& port) {
        (void)port;
        serviceNotSupported(L"NoMassStorageProtocolStrategy::lockMassStorageProtocol -- ");
    }
    virtual void releaseMassStorageProtocol(SerialPort& port) {
        (void)port;
        serviceNotSupported(L"NoMassStorageProtocolStrategy::releaseMassStorageProtocol -- ");
    }

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<FileTransferStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~FileTransferStrategy() = default;

protected:
    FileTransferStrategy() = default;
    FileTransferStrategy(const FileTransferStrategy&) = default;
    FileTransferStrategy& operator=(const FileTransferStrategy&) = default;
};

}  // namespace ZoDor
