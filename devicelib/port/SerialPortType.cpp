/*
 * Works out the kind of a COM port from the name of the driver behind it. serialPortTypeOf walks
 * the map entries and looks up the driver of each one with the wanted number in one constant
 * table. The result starts as OtherSerial and changes only for a known driver, so an empty map or
 * an unknown name leaves it there.
 */
#include "devicelib/port/SerialPortType.h"

#include <array>

namespace ZoDor {
namespace {

struct DriverType {
    std::string_view name;
    PortType type;
};

// The choice of type affects timing: WinSerialPort takes its per-byte read time-out from it and
// sleeps after opening and closing Bluetooth and other lines. The names must stay unique, because
// the lookup stops at the first match.
constexpr std::array kDriverTypes = std::to_array<DriverType>({
    // Windows driver services.
    {"Serial", PortType::StandardSerial},
    {"FTSER2K", PortType::UsbSerialAdapter},
    {"GHUSBURT", PortType::UsbSerialAdapter},
    {"Ser2pl", PortType::UsbSerialAdapter},
    {"BTHMODEM", PortType::BluetoothSerial},
    {"tosporte", PortType::BluetoothSerial},
    {"BTDriver", PortType::BluetoothSerial},
    {"VComm", PortType::BluetoothSerial},
    // Linux UART drivers.
    {"serial8250", PortType::StandardSerial},
    {"8250", PortType::StandardSerial},
    {"serial", PortType::StandardSerial},
    {"8250_lpss", PortType::StandardSerial},
    {"8250_mid", PortType::StandardSerial},
    {"exar_serial", PortType::StandardSerial},
    {"of_serial", PortType::StandardSerial},
    {"dw-apb-uart", PortType::StandardSerial},
    {"uart-pl011", PortType::StandardSerial},
    {"amba-pl011", PortType::StandardSerial},
    {"bcm2835-aux-uart", PortType::StandardSerial},
    {"imx-uart", PortType::StandardSerial},
    {"omap8250", PortType::StandardSerial},
    {"omap_uart", PortType::StandardSerial},
    {"serial-tegra", PortType::StandardSerial},
    {"msm_serial", PortType::StandardSerial},
    {"meson_uart", PortType::StandardSerial},
    {"samsung-uart", PortType::StandardSerial},
    // Linux USB-serial and CDC-ACM drivers.
    {"ftdi_sio", PortType::UsbSerialAdapter},
    {"pl2303", PortType::UsbSerialAdapter},
    {"cp210x", PortType::UsbSerialAdapter},
    {"ch341", PortType::UsbSerialAdapter},
    {"ch341-uart", PortType::UsbSerialAdapter},
    {"ch343", PortType::UsbSerialAdapter},
    {"usb_ch343", PortType::UsbSerialAdapter},
    {"usb_serial_generic", PortType::UsbSerialAdapter},
    {"generic", PortType::UsbSerialAdapter},
    {"ark3116", PortType::UsbSerialAdapter},
    {"oti6858", PortType::UsbSerialAdapter},
    {"mos7720", PortType::UsbSerialAdapter},
    {"mos7840", PortType::UsbSerialAdapter},
    {"ti_usb_3410_5052", PortType::UsbSerialAdapter},
    {"cdc_acm", PortType::UsbSerialAdapter},
    // Linux Bluetooth serial links.
    {"rfcomm", PortType::BluetoothSerial},
});

}  // namespace

std::optional<PortType> portTypeOfDriver(std::string_view driver) {
    for (const DriverType& entry : kDriverTypes) {
        if (entry.name == driver) {
            return entry.type;
        }
    }
    return std::nullopt;
}

PortType serialPortTypeOf(int comNumber, const std::vector<ComPortMapEntry>& map) {
    PortType type = PortType::OtherSerial;
    for (const ComPortMapEntry& entry : map) {
        if (entry.number != comNumber) {
            continue;
        }
        if (const std::optional<PortType> known = portTypeOfDriver(entry.driver)) {
            // The loop goes on after a match, so a later entry wins: pl2303 followed by rfcomm
            // gives BluetoothSerial. An unlisted name after those two changes nothing.
            type = *known;
        }
    }
    return type;
}

}  // namespace ZoDor
