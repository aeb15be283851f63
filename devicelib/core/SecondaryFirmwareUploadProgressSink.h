#pragma once

#include <string_view>

namespace ZoDor {

class KestrixDevice;

// Which secondary processor an update is for.
enum class SecondaryProcessor : int {
    Braille = 0,
    Usb = 1,
};

// Progress of a secondary-processor update, implemented by the library's user.
//
// Called on the thread that runs the update; an update given no sink makes no call.
class SecondaryFirmwareUploadProgressSink {
public:
    // `percent` runs from 0 to 100 over the whole update of `processor`.
    virtual void onProgress(KestrixDevice* sender, SecondaryProcessor processor,
                            std::wstring_view fileName, int percent) = 0;
    virtual ~SecondaryFirmwareUploadProgressSink() = default;

protected:
    SecondaryFirmwareUploadProgressSink() = default;
    SecondaryFirmwareUploadProgressSink(const SecondaryFirmwareUploadProgressSink&) = default;
    SecondaryFirmwareUploadProgressSink& operator=(const SecondaryFirmwareUploadProgressSink&) =
        default;
};

}  // namespace ZoDor
