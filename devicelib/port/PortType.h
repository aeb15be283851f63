#pragma once

#include <string_view>

namespace ZoDor {

// The kind of channel behind a port; fixed when the port is opened.
enum class PortType : int {
    StandardSerial = 0,    // a built-in UART
    UsbSerialAdapter = 1,  // a USB-serial adapter
    BluetoothSerial = 2,   // a Bluetooth serial link
    UsbHid = 3,            // a HidPort
    OtherSerial = 4,       // any other serial line, or one whose driver is not known
};

// A short English name of the kind, for listings.
std::wstring_view portTypeName(PortType type);

}  // namespace ZoDor
