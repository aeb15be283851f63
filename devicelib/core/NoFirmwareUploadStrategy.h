#pragma once

#include "devicelib/core/FirmwareUploadStrategy.h"

namespace ZoDor {

// For devices that take no firmware update: loadFirmware, both processor updates and
// restartSystem throw WrongProtocolVersionException with
// "NoFirmwareUploadStrategy::<operation> -- "; cancel does nothing; no service is
// supported. Stateless.
class NoFirmwareUploadStrategy final : public FirmwareUploadStrategy {
public:
    void loadFirmware(SerialPort& port, std::wstring_view path,
                      FirmwareUploadProgressSink* sink) override;
    void cancel() override;
    void executeBrailleFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                      SecondaryFirmwareUploadProgressSink* sink) override;
    void executeUsbFirmwareUpdate(SerialPort& port, std::wstring_view fileName,
                                  SecondaryFirmwareUploadProgressSink* sink) override;
    bool isServiceSupported(int code) const override;
    bool restartSystem(SerialPort& port, bool normalMode) override;
    std::unique_ptr<FirmwareUploadStrategy> clone() const override;
};

}  // namespace ZoDor
