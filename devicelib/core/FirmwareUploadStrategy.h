#pragma once

#include <memory>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {

class FirmwareUploadProgressSink;
class SecondaryFirmwareUploadProgressSink;
class SerialPort;

// Uploads main and secondary-processor firmware and restarts the display.
//
// Owned by its KestrixDevice; real implementations keep a pointer back to that device (not
// owned), which is why a copied device creates its own instead of cloning. Never owns or
// keeps a port. Called on the device's transaction thread, except cancel, which another
// thread may call while an upload runs (it only clears an atomic running flag).
class FirmwareUploadStrategy {
public:
    // `sink` may be null.
    virtual void loadFirmware(SerialPort& port, std::wstring_view path,
                              FirmwareUploadProgressSink* sink) = 0;
    // Clears the running flag; the upload stops at its next check point. Any thread.
    virtual void cancel() = 0;
    // The device programs the processor from `fileName`, a file already on the device.
    // `sink` may be null.
    virtual void executeBrailleFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                              SecondaryFirmwareUploadProgressSink* sink) = 0;
    virtual void executeUsbFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                          SecondaryFirmwareUploadProgressSink* sink) = 0;
    virtual bool isServiceSupported(int code) const = 0;
    // Restarts the device, into normal mode or into its loader.
    virtual bool restartSystem(SerialPort& port, bool normalMode) = 0;
    // A new strategy of the same class for the same device, owned by the caller.
    virtual std::unique_ptr<FirmwareUploadStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~FirmwareUploadStrategy() = default;

protected:
    FirmwareUploadStrategy() = default;
    FirmwareUploadStrategy(const FirmwareUploadStrategy&) = default;
    FirmwareUploadStrategy& operator=(const FirmwareUploadStrategy&) = default;
};

}  // namespace ZoDor
