/*
 * Refuses firmware updates for devices that take none. The operations with a port throw through
 * the inherited serviceNotSupported before they touch the port, the file or the sink, while cancel
 * and isServiceSupported return normally.
 */
#include "devicelib/core/NoFirmwareUploadStrategy.h"

namespace ZoDor {

void NoFirmwareUploadStrategy::loadFirmware(SerialPort&, std::wstring_view,
                                            FirmwareUploadProgressSink*) {
    serviceNotSupported(L"NoFirmwareUploadStrategy::loadFirmware -- ");
}

// No upload can be under way, so there is nothing to stop.
void NoFirmwareUploadStrategy::cancel() {}

void NoFirmwareUploadStrategy::executeBrailleFirmwareUpdate(SerialPort&, std::wstring_view,
                                                            SecondaryFirmwareUploadProgressSink*) {
    serviceNotSupported(L"NoFirmwareUploadStrategy::executeBrailleFirmwareUpdate -- ");
}

void NoFirmwareUploadStrategy::executeUsbFirmwareUpdate(SerialPort&, std::wstring_view,
                                                        SecondaryFirmwareUploadProgressSink*) {
    serviceNotSupported(L"NoFirmwareUploadStrategy::executeUsbFirmwareUpdate -- ");
}

bool NoFirmwareUploadStrategy::isServiceSupported(int) const { return false; }

// Throws for either value of the flag; false is never returned as a sign of failure.
bool NoFirmwareUploadStrategy::restartSystem(SerialPort&, bool) {
    serviceNotSupported(L"NoFirmwareUploadStrategy::restartSystem -- ");
}

std::unique_ptr<FirmwareUploadStrategy> NoFirmwareUploadStrategy::clone() const {
    return std::make_unique<NoFirmwareUploadStrategy>();
}

}  // namespace ZoDor
