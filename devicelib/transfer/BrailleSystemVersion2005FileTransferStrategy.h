#pragma once

#include "devicelib/transfer/BrailleSystemVersion2000FileTransferStrategy.h"

namespace ZoDor {

// The 2005 generation of the BrailleSystem file protocol: the 2000 protocol and deleting and
// renaming files on the device. The folder list stays unsupported (with this class's prefix).
//
// Services: those of the 2000 generation and 9, 10.
class BrailleSystemVersion2005FileTransferStrategy
    : public BrailleSystemVersion2000FileTransferStrategy {
public:
    static constexpr std::wstring_view kClassName = L"BrailleSystemVersion2005FileTransferStrategy";
    // Names are converted into a buffer of 10001 bytes.
    static constexpr std::size_t kMaxRequestNameBytes = 10000;

    // DELETE_FILE, then the name frame; the device's error codes as exceptions (24: the file
    // is not there). An empty name is sent as it is.
    void deleteFile(SerialPort& port, std::wstring_view name) override;
    // RENAME_FILE with the old name, then RENAME_FILE with the new one. Both names are
    // converted before anything is sent.
    void renameFile(SerialPort& port, std::wstring_view oldName,
                    std::wstring_view newName) override;
    std::size_t sendFolderList(SerialPort& port, DeviceFileList& list) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<FileTransferStrategy> clone() const override;
};

}  // namespace ZoDor
