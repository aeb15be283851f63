/*
 * Refuses the firmware version query by throwing, so that a caller never gets an empty text that
 * could pass for a version.
 */
#include "devicelib/core/NoFirmwareVersionRequestStrategy.h"

namespace ZoDor {

std::wstring NoFirmwareVersionRequestStrategy::getFirmwareVersion() const {
    serviceNotSupported(L"NoFirmwareVersionRequestStrategy::getFirmwareVersion -- ");
}

bool NoFirmwareVersionRequestStrategy::isServiceSupported(int) const { return false; }

std::unique_ptr<FirmwareVersionRequestStrategy> NoFirmwareVersionRequestStrategy::clone() const {
    return std::make_unique<NoFirmwareVersionRequestStrategy>();
}

}  // namespace ZoDor
