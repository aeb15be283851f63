#pragma once

#include <cstdint>
#include <string_view>

namespace ZoDor {

class KestrixDevice;

// Progress of a file transfer, implemented by the library's user.
//
// Called on the thread that runs the transfer; a strategy given no sink makes no call. The
// four amounts are whole 64-bit values (on the wire of the old 32-bit interface each was a
// low/high word pair, in the same order).
class FileTransferSink {
public:
    // `sender` is the device that runs the transfer (not owned). `fileName` is the local
    // source path for receiveFile and the device file name for sendFile. A single file
    // passes (device, name, 1, 1, size, size, done, done).
    virtual void onProgress(KestrixDevice* sender, std::wstring_view fileName,
                            std::uint32_t fileNumber, std::uint32_t fileCount,
                            std::uint64_t totalAmount, std::uint64_t secondTotal,
                            std::uint64_t amountDone, std::uint64_t secondAmountDone) = 0;
    virtual ~FileTransferSink() = default;

protected:
    FileTransferSink() = default;
    FileTransferSink(const FileTransferSink&) = default;
    FileTransferSink& operator=(const FileTransferSink&) = default;
};

}  // namespace ZoDor
