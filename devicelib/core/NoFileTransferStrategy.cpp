/*
 * Refuses file transfer for devices that lack it. Each operation that takes a port goes straight
 * to the inherited serviceNotSupported with its own name as prefix and leaves port, sink and
 * output arguments untouched. The remaining methods answer without an exception, so they can be
 * called at any time.
 */
#include "devicelib/core/NoFileTransferStrategy.h"

namespace ZoDor {

void NoFileTransferStrategy::receiveFile(SerialPort&, KestrixDevice&, std::wstring_view,
                                         std::wstring_view, int, std::uint8_t, FileTransferSink*) {
    serviceNotSupported(L"NoFileTransferStrategy::receiveFile -- ");
}

void NoFileTransferStrategy::sendFile(SerialPort&, KestrixDevice&, std::wstring_view,
                                      std::wstring_view, std::uint64_t, FileTransferSink*) {
    serviceNotSupported(L"NoFileTransferStrategy::sendFile -- ");
}

void NoFileTransferStrategy::makeDirectory(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"NoFileTransferStrategy::makeDirectory -- ");
}

void NoFileTransferStrategy::changeDirectory(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"NoFileTransferStrategy::changeDirectory -- ");
}

void NoFileTransferStrategy::makePath(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"NoFileTransferStrategy::makePath -- ");
}

// There is no return statement after the call: serviceNotSupported must leave by an exception, or
// a non-void function like this one would run off its end, which is undefined behaviour.
std::size_t NoFileTransferStrategy::sendFileList(SerialPort&, DeviceFileList&) {
    serviceNotSupported(L"NoFileTransferStrategy::sendFileList -- ");
}

std::size_t NoFileTransferStrategy::sendFolderList(SerialPort&, DeviceFileList&) {
    serviceNotSupported(L"NoFileTransferStrategy::sendFolderList -- ");
}

void NoFileTransferStrategy::sendDiskSpace(SerialPort&, std::uint64_t&, std::uint64_t&) {
    serviceNotSupported(L"NoFileTransferStrategy::sendDiskSpace -- ");
}

void NoFileTransferStrategy::deleteFile(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"NoFileTransferStrategy::deleteFile -- ");
}

void NoFileTransferStrategy::renameFile(SerialPort&, std::wstring_view, std::wstring_view) {
    serviceNotSupported(L"NoFileTransferStrategy::renameFile -- ");
}

bool NoFileTransferStrategy::isVellixFamily() const { return false; }

// Does nothing rather than throw: receiveFile and sendFile fail at once, so there is never a
// running transfer to cancel.
void NoFileTransferStrategy::cancelTransfer() {}

bool NoFileTransferStrategy::isServiceSupported(int) const { return false; }

// A fresh object is a full copy, because the class has no state.
std::unique_ptr<FileTransferStrategy> NoFileTransferStrategy::clone() const {
    return std::make_unique<NoFileTransferStrategy>();
}

}  // namespace ZoDor
