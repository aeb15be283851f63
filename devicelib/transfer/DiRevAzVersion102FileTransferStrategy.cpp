/*
 * Adds the folder list to the DiRevAz file protocol by sending another command byte through the
 * inherited listDirectory(), so folders are collected and named from the current directory just as
 * in the file list.
 */
#include "devicelib/transfer/DiRevAzVersion102FileTransferStrategy.h"

#include "devicelib/core/error/KxException.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"

namespace ZoDor {

std::size_t DiRevAzVersion102FileTransferStrategy::sendFolderList(SerialPort& port,
                                                                  DeviceFileList& list) {
    // The class the folder list was first written for still names its messages.
    static const std::wstring prefix =
        operationPrefix(DiRevAzFileTransferStrategy::kClassName, L"sendFolderList");
    return listDirectory(port, BrailleSystemFrame::kGetFolderList, prefix, list);
}

bool DiRevAzVersion102FileTransferStrategy::isServiceSupported(int code) const {
    return DiRevAzFileTransferStrategy::isServiceSupported(code) ||
           file_service::contains(file_service::kAddedByDiRevAz102, code);
}

std::unique_ptr<FileTransferStrategy> DiRevAzVersion102FileTransferStrategy::clone() const {
    // Overridden because the inherited clone() would make a plain DiRevAz object, without the
    // folder list.
    return std::make_unique<DiRevAzVersion102FileTransferStrategy>();
}

}  // namespace ZoDor
