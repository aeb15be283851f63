/*
 * Checks how a driver name is turned into a port type and how a COM number gets its type from the
 * drivers in its map entries. Both functions work on the values passed in, so no device is needed.
 * The second test relies on names that the first one pins down.
 */
#include <gtest/gtest.h>

#include <optional>

#include "devicelib/port/SerialPortType.h"

namespace {

using ZoDor::PortType;

TEST(SerialPortType, DriverNamesAreComparedExactly) {
    struct Case {
        const char* driver;
        // Empty for an unknown driver. That differs from OtherSerial, which is what
        // serialPortTypeOf makes of a number without any known driver.
        std::optional<PortType> type;
    };
    // The whole name has to match, case included: "Serial" and "serial" are both listed names,
    // while "SERIAL" is not. A trailing blank or two names joined by a semicolon match nothing.
    for (const Case& c : {Case{"Serial", PortType::StandardSerial},
                          Case{"FTSER2K", PortType::UsbSerialAdapter},
                          Case{"GHUSBURT", PortType::UsbSerialAdapter},
                          Case{"Ser2pl", PortType::UsbSerialAdapter},
                          Case{"BTHMODEM", PortType::BluetoothSerial},
                          Case{"tosporte", PortType::BluetoothSerial},
                          Case{"BTDriver", PortType::BluetoothSerial},
                          Case{"VComm", PortType::BluetoothSerial},
                          Case{"serial8250", PortType::StandardSerial},
                          Case{"serial", PortType::StandardSerial},
                          Case{"uart-pl011", PortType::StandardSerial},
                          Case{"ftdi_sio", PortType::UsbSerialAdapter},
                          Case{"pl2303", PortType::UsbSerialAdapter},
                          Case{"cp210x", PortType::UsbSerialAdapter},
                          Case{"ch341-uart", PortType::UsbSerialAdapter},
                          Case{"cdc_acm", PortType::UsbSerialAdapter},
                          Case{"rfcomm", PortType::BluetoothSerial},
                          Case{"", std::nullopt},
                          Case{"SERIAL", std::nullopt},
                          Case{"Ftdi_sio", std::nullopt},
                          Case{"ftdi_sio ", std::nullopt},
                          Case{"FTSER2K;GHUSBURT", std::nullopt},
                          Case{"btusb", std::nullopt},
                          Case{"port", std::nullopt}}) {
        EXPECT_EQ(ZoDor::portTypeOfDriver(c.driver), c.type) << '"' << c.driver << '"';
    }
}

TEST(SerialPortType, TypeOfComNumberFromTheMap) {
    const std::vector<ZoDor::ComPortMapEntry> map{
        {1, "/dev/ttyS0", "serial8250"}, {5, "/dev/pts/4", ""}, {7, "/dev/ttyUSB0", "ftdi_sio"},
        {7, "/dev/rfcomm0", "rfcomm"},  // a later entry with a known driver decides
        {7, "/dev/ttyX", "unknown"},    // an unknown one changes nothing
        {9, "/dev/ttyACM0", "cdc_acm"},
    };
    struct Case {
        int number;
        PortType type;
    };
    // Number 7 becomes UsbSerialAdapter through ftdi_sio, then BluetoothSerial through rfcomm, and
    // "unknown" leaves that standing. Number 5 has an entry without a driver and number 2 has no
    // entry; both end as OtherSerial.
    for (const Case& c : {Case{1, PortType::StandardSerial}, Case{5, PortType::OtherSerial},
                          Case{7, PortType::BluetoothSerial}, Case{9, PortType::UsbSerialAdapter},
                          Case{2, PortType::OtherSerial}}) {
        EXPECT_EQ(ZoDor::serialPortTypeOf(c.number, map), c.type) << c.number;
    }
}

}  // namespace
