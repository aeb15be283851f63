#pragma once

#include "devicelib/transfer/DiRevAzFileTransferStrategy.h"

namespace ZoDor {

// The DiRevAz file protocol of firmware version 1.02 and the models after it: DiRevAz with
// the folder list.
//
// Services: those of DiRevAz and 33.
class DiRevAzVersion102FileTransferStrategy : public DiRevAzFileTransferStrategy {
public:
    // GET_FOLDER_LIST: the folders of the device's current directory, named from the current
    // directory.
    std::size_t sendFolderList(SerialPort& port, DeviceFileList& list) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FileTransferStrategy> clone() const override;
};

}  // namespace ZoDor
