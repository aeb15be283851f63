/*
 * Adapts the packet-based serial number query to these models by supplying a class name, a copy
 * operation and a factory serial looked up by device type.
 */
#include "devicelib/core/DiRevAzSerialNumberRequestStrategy.h"

#include <cstdint>

namespace ZoDor {

namespace {

struct FactorySerial {
    std::uint8_t deviceType;
    std::wstring_view serial;
};

// The views point at string literals, so a returned serial stays valid after the call.
constexpr FactorySerial kFactorySerials[] = {
    {84, L"A0-10000"},
    {85, L"A0-10000"},
    {97, L"A0-16000"},
    {100, L"A0-14000"},
};

}  // namespace

std::unique_ptr<SerialNumberRequestStrategy> DiRevAzSerialNumberRequestStrategy::clone() const {
    return std::make_unique<DiRevAzSerialNumberRequestStrategy>(*this);
}

std::wstring_view DiRevAzSerialNumberRequestStrategy::className() const {
    return L"DiRevAzSerialNumberRequestStrategy";
}

std::wstring_view DiRevAzSerialNumberRequestStrategy::defaultSerialNumber() const {
    for (const FactorySerial& entry : kFactorySerials) {
        if (entry.deviceType == getDeviceType()) {
            return entry.serial;
        }
    }
    // Type 85 yields "A0-10000"; a type outside the table, such as 86, yields an empty view.
    return {};
}

}  // namespace ZoDor
