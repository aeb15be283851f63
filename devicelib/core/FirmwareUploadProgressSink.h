#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/core/UploadStep.h"

namespace ZoDor {

class KestrixDevice;

// Progress of a main-firmware upload, implemented by the library's user.
//
// Called on the thread that runs the upload; an upload given no sink makes no call. The
// amounts are whole 64-bit values in the order of FileTransferSink::onProgress: an upload
// passes the total of the whole upload first and the amount done so far third.
class FirmwareUploadProgressSink {
public:
    virtual void onProgress(KestrixDevice* sender, std::wstring_view fileName,
                            std::uint32_t fileNumber, std::uint32_t fileCount,
                            std::uint64_t totalAmount, std::uint64_t secondTotal,
                            std::uint64_t amountDone, std::uint64_t secondAmountDone) = 0;
    // A step of the upload begins. `sender` is the device being updated.
    virtual void onStep(KestrixDevice* sender, UploadStep step) = 0;
    virtual ~FirmwareUploadProgressSink() = default;

protected:
    FirmwareUploadProgressSink() = default;
    FirmwareUploadProgressSink(const FirmwareUploadProgressSink&) = default;
    FirmwareUploadProgressSink& operator=(const FirmwareUploadProgressSink&) = default;
};

}  // namespace ZoDor
