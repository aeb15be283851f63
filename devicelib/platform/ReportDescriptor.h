#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "devicelib/platform/HidDeviceHandle.h"

namespace ZoDor {

// Reads the report lengths out of a HID report descriptor: for each direction, the largest
// report over all report ids, in whole bytes, plus the report id byte. A descriptor without
// report ids still counts that byte (it is 0 on the wire of the HID class drivers), so a boot
// keyboard gives I = 9, O = 2. A direction without reports gives 0.
//
// Returns nothing for a malformed descriptor (an item running past the end, a Pop without a
// Push, more than 16 nested Push items) and for a report longer than 65535 bytes.
std::optional<HidCapabilities> parseReportDescriptor(const std::uint8_t* data, std::size_t length);

}  // namespace ZoDor
