/*
 * Runs uploads, downloads and directory commands over the serial port, on top of the upload,
 * download and list routines of the base classes. receiveFile() and sendFile() only switch the
 * speed up and back; the work between lies in the virtual doReceiveFile() and DoSendFile().
 * Directory commands turn the path into a device name and send it through sendDirectoryRequest().
 * makePath() is built from changeDirectory() and makeDirectory() and learns from the exception
 * that a directory is missing. The directory kept by changeDirectory() is later handed to the list
 * routine, which names the entries from it.
 */
#include "devicelib/transfer/DiRevAzFileTransferStrategy.h"

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemConfirmation.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"

namespace ZoDor {
namespace {

using Frame = BrailleSystemFrame;
using Strategy = DiRevAzFileTransferStrategy;

std::wstring prefixOf(std::wstring_view operation) {
    return operationPrefix(Strategy::kClassName, operation);
}

// Width of a 64-bit size, shared by list entries and the disk-space reply.
constexpr std::size_t kSizeBytes = 8;

const DeviceFileName::TargetRules kTargetRules = {
    L"DiRevAzV30FileTransferStrategy::getTargetFileName -- ", Strategy::kMaxNameChars,
    L"SourceFileName is empty."};

// COMMAND (confirmed), then the frame [n + 1][name][COMMAND][SYNC] (SYNC confirmed).
void sendDirectoryRequest(SerialPort& port, std::string_view name, std::uint8_t command,
                          std::wstring_view prefix) {
    port.writeByte(command);
    // The reply to the command byte is read before the frame goes out; otherwise the second
    // confirmation would meet the first reply.
    BrailleSystemConfirmation::confirmCommand(port, command, prefix);
    Frame::write(port, Frame::nameRequest(name, command));
    BrailleSystemConfirmation::confirmCommand(port, Frame::kSync, prefix);
}

}  // namespace

// running_ is inherited, so it is set in the body: an initializer list can name only the class's
// own members and bases.
Strategy::DiRevAzFileTransferStrategy() { running_ = true; }

std::string Strategy::getTargetFileName(std::wstring_view source, std::wstring_view target) const {
    return DeviceFileName::target(source, target, kTargetRules);
}

void Strategy::receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                           std::wstring_view targetName, int tableNumber, std::uint8_t attribute,
                           FileTransferSink* sink) {
    // Once cancelled, not even the speed switch goes out.
    if (!running_) {
        return;
    }
    // Read once, so that the switch up and the switch back use the same device type.
    const std::uint8_t deviceType = device.getDeviceType();
    switchBaudRate(port, static_cast<int>(kTransferRate), deviceType);
    try {
        doReceiveFile(port, device, sourcePath, targetName, tableNumber, attribute, sink);
    } catch (...) {
        // The port must return to the normal rate on failure too, or the next command would go out
        // at the transfer rate. The bare throw then passes on the original exception unchanged.
        switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
        throw;
    }
    switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
}

// Named from the device's side: the device sends, so this is the download into localPath. The
// speed is handled as in receiveFile().
void Strategy::sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                        std::wstring_view localPath, std::uint64_t expectedSize,
                        FileTransferSink* sink) {
    if (!running_) {
        return;
    }
    const std::uint8_t deviceType = device.getDeviceType();
    switchBaudRate(port, static_cast<int>(kTransferRate), deviceType);
    try {
        DoSendFile(port, device, deviceFileName, localPath, expectedSize, sink);
    } catch (...) {
        switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
        throw;
    }
    switchBaudRate(port, static_cast<int>(kNormalRate), deviceType);
}

void Strategy::doReceiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                             std::wstring_view targetName, int, std::uint8_t attribute,
                             FileTransferSink* sink) {
    // Built on the first call and kept, so later calls do not put the text together again.
    static const std::wstring prefix = prefixOf(L"doReceiveFile");
    upload(port, device, sourcePath, targetName, attribute, sink,
           {prefix, kUploadBlockSize, true, true});
}

void Strategy::DoSendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                          std::wstring_view localPath, std::uint64_t expectedSize,
                          FileTransferSink* sink) {
    static const std::wstring prefix = prefixOf(L"DoSendFile");
    download(port, device, deviceFileName, localPath, expectedSize, sink,
             {prefix, kDownloadBlockSize, kMaxNameChars, L"targetFileName is empty."});
}

void Strategy::makeDirectory(SerialPort& port, std::wstring_view path) {
    static const std::wstring prefix = prefixOf(L"makeDirectory");
    // The path serves as source and target alike: the target's text is sent, and the source is
    // only checked for being empty.
    const std::string name = getTargetFileName(path, path);
    if (!running_) {
        return;
    }
    sendDirectoryRequest(port, name, Frame::kMakeDirectory, prefix);
}

void Strategy::changeDirectory(SerialPort& port, std::wstring_view path) {
    static const std::wstring prefix = prefixOf(L"ChangeDirectory");
    if (DeviceFileName::untilNul(path).empty()) {
        return;
    }
    try {
        // Inside the try, so that a name refused by the checks also ends as
        // CannotChangeToDirectoryException, which makePath() relies on.
        const std::string name = getTargetFileName(path, path);
        if (!running_) {
            return;
        }
        // Stored before the request is sent. If the exchange fails, the handlers below empty it,
        // so neither the new nor the previous directory is kept when the device's position is in
        // doubt.
        currentDirectory_ = DeviceFileName::untilNul(path);
        sendDirectoryRequest(port, name, Frame::kChangeDirectory, prefix);
    } catch (const CannotChangeToDirectoryException&) {
        // This handler stands before the KxException one so that the exception keeps its own
        // message instead of being replaced by an empty one.
        currentDirectory_ = std::wstring_view{};
        throw;
    } catch (const KxException&) {
        currentDirectory_ = std::wstring_view{};
        throw CannotChangeToDirectoryException();
    }
}

void Strategy::makePath(SerialPort& port, std::wstring_view path) {
    static const std::wstring prefix = prefixOf(L"makePath");
    path = DeviceFileName::untilNul(path);
    if (!running_ || path.empty()) {
        return;
    }
    // Checked before the first attempt, because changeDirectory() would report an overlong path as
    // CannotChangeToDirectoryException and so start the walk below.
    if (path.size() > kMaxNameChars) {
        raise<PathTooLongException>({prefix, path, L" this path is too long."});
    }
    try {
        // One command is enough when the whole path exists; the walk is needed only after this
        // fails.
        changeDirectory(port, path);
        return;
    } catch (const CannotChangeToDirectoryException&) {
        // Some directory of the path is missing: walk it.
    }
    std::size_t position = 0;
    while (position < path.size()) {
        // Searching from position + 1 steps over a leading "/". For "/a/b" the first round finds
        // the "/" at 2 and takes "/a", the second starts at 3 and takes "b". For "a/" the position
        // after the first round is 2, the path's length, so no empty component follows.
        std::size_t end = path.find(L'/', position + 1);
        if (end == std::wstring_view::npos) {
            end = path.size();
        }
        // The first component keeps a leading "/" (absolute); the others are relative.
        const std::wstring_view component = path.substr(position, end - position);
        // A cancel can come from another thread between two components, so the flag is read again
        // in each round. Directories made up to then stay.
        if (!running_) {
            return;
        }
        try {
            changeDirectory(port, component);
        } catch (const CannotChangeToDirectoryException&) {
            makeDirectory(port, component);
            // The new directory must be entered before the next round, since the next component is
            // relative to it. A failure here or in makeDirectory() leaves makePath() and ends the
            // walk.
            changeDirectory(port, component);
        }
        position = end + 1;
    }
}

std::size_t Strategy::sendFileList(SerialPort& port, DeviceFileList& list) {
    static const std::wstring prefix = prefixOf(L"sendFileList");
    return listDirectory(port, Frame::kGetFileList, prefix, list);
}

std::size_t Strategy::listDirectory(SerialPort& port, std::uint8_t command,
                                    std::wstring_view prefix, DeviceFileList& list) {
    // The file list and the folder list share this path and differ only in command byte and
    // message prefix. Names may have up to 260 bytes, and sizes take 8.
    return collectList(port,
                       {prefix, command, kDownloadBlockSize, {kMaxNameChars, kSizeBytes, true}},
                       currentDirectory_.view(), list);
}

void Strategy::sendDiskSpace(SerialPort& port, std::uint64_t& firstValue,
                             std::uint64_t& freeBytes) {
    static const std::wstring prefix = prefixOf(L"sendDiskSpace");
    readDiskSpace(port, kSizeBytes, prefix, firstValue, freeBytes);
}

bool Strategy::isServiceSupported(int code) const {
    return BrailleSystemVersion20010FileTransferStrategy::isServiceSupported(code) ||
           file_service::contains(file_service::kAddedByDiRevAz, code);
}

std::unique_ptr<FileTransferStrategy> Strategy::clone() const {
    // The copy is a fresh object: it starts running even if this one was cancelled, and it does
    // not take over the current directory.
    return std::make_unique<DiRevAzFileTransferStrategy>();
}

}  // namespace ZoDor
