#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "devicelib/platform/ComPortMap.h"
#include "devicelib/port/PortType.h"

namespace ZoDor {

// The kind of a COM port, from the driver behind it.
//
// One table holds the Windows service names the updater has always recognised ("Serial";
// "FTSER2K;GHUSBURT;Ser2pl"; "BTHMODEM;tosporte;BTDriver;VComm") and, beside them, the Linux
// kernel drivers that udev reports for a tty (see ComPortMap.h):
//
//   StandardSerial     built-in and on-board UARTs: serial8250, 8250, serial (8250 on PNP and
//                      PCI), uart-pl011 / amba-pl011, dw-apb-uart, of_serial, exar_serial, ...
//   UsbSerialAdapter   USB-serial converters (ftdi_sio, pl2303, cp210x, ch341-uart, ch343,
//                      generic, ...) and USB CDC-ACM devices (cdc_acm): both sit behind USB
//                      with its frame latency, so they get the slower time-outs
//   BluetoothSerial    rfcomm
//
// Names are compared exactly, case included. A name outside the table gives no type.
std::optional<PortType> portTypeOfDriver(std::string_view driver);

// The type of COM `comNumber` in `map`: OtherSerial unless an entry with that number has a
// driver in the table; when several entries have the number, the last one with a known driver
// decides.
PortType serialPortTypeOf(int comNumber, const std::vector<ComPortMapEntry>& map);

}  // namespace ZoDor
