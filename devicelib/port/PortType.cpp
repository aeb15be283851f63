/*
 * Maps a port kind to fixed display text; the switch has no default, so OtherSerial and values
 * outside the enum share the final return.
 */
#include "devicelib/port/PortType.h"

#include <string_view>

namespace ZoDor {

std::wstring_view portTypeName(PortType type) {
    switch (type) {
        case PortType::StandardSerial:
            return L"serial";
        case PortType::UsbSerialAdapter:
            return L"USB-serial adapter";
        case PortType::BluetoothSerial:
            return L"Bluetooth serial";
        case PortType::UsbHid:
            return L"USB-HID";
        case PortType::OtherSerial:
            break;
    }
    return L"other serial";
}

}  // namespace ZoDor
