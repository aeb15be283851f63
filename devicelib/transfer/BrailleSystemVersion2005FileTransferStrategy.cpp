/*
 * Deletes and renames files on the device by sending names as confirmed requests, on top of what
 * the 2000 generation does. Both operations convert their names to ANSI first and then pass
 * through one shared exchange, which sends the command and then the name frame. A delete runs that
 * exchange once and a rename runs it twice.
 */
#include "devicelib/transfer/BrailleSystemVersion2005FileTransferStrategy.h"

#include "devicelib/core/error/KxException.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemConfirmation.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"

namespace ZoDor {
namespace {

using Frame = BrailleSystemFrame;
using Strategy = BrailleSystemVersion2005FileTransferStrategy;

// COMMAND (confirmed), the name frame with its SYNC written apart (SYNC confirmed).
void sendNameRequest(SerialPort& port, std::string_view name, std::uint8_t command,
                     std::wstring_view prefix) {
    // The two confirmations differ in what they expect: first the command byte itself, then SYNC,
    // which closes the name frame. The frame is written only after the command was confirmed, so
    // the device gets no name for a command it refused.
    port.writeByte(command);
    BrailleSystemConfirmation::confirmCommand(port, command, prefix);
    Frame::writeWithSeparateSync(port, Frame::nameRequest(name, command));
    BrailleSystemConfirmation::confirmCommand(port, Frame::kSync, prefix);
}

}  // namespace

void Strategy::deleteFile(SerialPort& port, std::wstring_view name) {
    static const std::wstring prefix = operationPrefix(kClassName, L"deleteFile");
    const std::string ansi = DeviceFileName::toAnsi(name, kMaxRequestNameBytes, prefix);
    sendNameRequest(port, ansi, Frame::kDeleteFile, prefix);
}

void Strategy::renameFile(SerialPort& port, std::wstring_view oldName, std::wstring_view newName) {
    static const std::wstring prefix = operationPrefix(kClassName, L"renameFile");
    const std::string oldAnsi = DeviceFileName::toAnsi(oldName, kMaxRequestNameBytes, prefix);
    const std::string newAnsi = DeviceFileName::toAnsi(newName, kMaxRequestNameBytes, prefix);
    // Both exchanges carry the same command byte, so only their order tells the device which name
    // is the old one. An exception from the first keeps the new name from being sent.
    sendNameRequest(port, oldAnsi, Frame::kRenameFile, prefix);
    sendNameRequest(port, newAnsi, Frame::kRenameFile, prefix);
}

std::size_t Strategy::sendFolderList(SerialPort&, DeviceFileList&) {
    serviceNotSupported(operationPrefix(kClassName, L"sendFolderList"));
    return 0;  // not reached
}

bool Strategy::isServiceSupported(int code) const {
    return BrailleSystemVersion2000FileTransferStrategy::isServiceSupported(code) ||
           file_service::contains(file_service::kAddedBy2005, code);
}

std::unique_ptr<FileTransferStrategy> Strategy::clone() const {
    return std::make_unique<BrailleSystemVersion2005FileTransferStrategy>();
}

}  // namespace ZoDor
