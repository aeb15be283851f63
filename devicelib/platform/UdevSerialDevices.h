#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devicelib/platform/ComPortMap.h"

namespace ZoDor {

// The udev side of the serial-port map (see ComPortMap.h for the numbering rule).

// The tty devices with hardware behind them, in ascending COM number. Empty when udev cannot
// be read.
std::vector<ComPortMapEntry> scanSerialDevices();

// The COM number of a tty node name ("ttyUSB0" -> 101); 0 for names outside the numbered
// families.
int comNumberOfTtyName(std::string_view name);

// The kernel driver behind the tty at `path` ("" when the path is not a tty that udev knows,
// as for pseudo-terminals).
std::string ttyDriverOfPath(const std::string& path);

}  // namespace ZoDor
