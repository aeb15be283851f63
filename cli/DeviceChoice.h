#pragma once

#include <memory>

#include "cli/DisplaySearch.h"

namespace ZoDor {
class KestrixDevice;
}

namespace kestrix {

struct ToolContext;

// The display a command works with, as the device choice options name it:
//
//   --device N     the N-th display that a search lists, as `kestrix list` numbers them
//   --serial TEXT  the display with that serial number (a search runs first)
//   --com PORT     the display on that COM port: N, COMn, or its tty's path in the COM map
//   --hid PATH     the display on that USB-HID path
//
// Without any of them: the first display started with --simulate, else the only display a
// search finds. Failures are ToolFailures that name the cause: a COM port that does not
// exist, a busy or forbidden port, a display that answered but could not be set up (exit 2);
// nothing answering where the choice pointed (NotFound, exit 1); several displays found
// without a choice (Usage).
struct ChosenDevice {
    std::unique_ptr<ZoDor::KestrixDevice> device;
    PortPlace place;
};

ChosenDevice chooseDevice(ToolContext& context);

}  // namespace kestrix
