#pragma once

#include <cstdint>
#include <string>

namespace ZoDor {

// One HID interface as a backend enumerates it, whatever the backend.
//
// Device paths are wide strings built so that the path rules of the HID list apply to every
// backend unchanged: the text "hid#vid_VVVV&pid_PPPP" (lower-case hexadecimal) is always in
// the path, followed by "&mi_NN" (two lower-case hexadecimal digits) when the interface
// belongs to a composite USB device, and then by "#". The text before "hid#" names the backend:
//
//   hidraw:hid#vid_f4e5&pid_0054&mi_00#1-2.3:1.0
//       a kernel hidraw device; after the last "#" the USB interface's place on the bus
//       (bus-ports:configuration.interface), which stays the same when the device re-enumerates
//       in the same socket, as the re-finding after a restart needs;
//   virtual:/run/user/1000/kestrix-hid/hid#vid_f4e5&pid_0054#sim1.1
//       a virtual device (VirtualHidDevice): the Unix socket it listens on.
struct HidDeviceInfo {
    std::wstring path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int interfaceNumber = -1;  // -1: not part of a composite device
};

// "hid#vid_VVVV&pid_PPPP" and, for interfaceNumber >= 0, "&mi_NN".
std::string hidPathIdentity(std::uint16_t vendorId, std::uint16_t productId, int interfaceNumber);

}  // namespace ZoDor
