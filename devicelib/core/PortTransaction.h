#pragma once

#include <string_view>

namespace ZoDor {

class KestrixDevice;
class SerialPort;

// The frame of every device operation that talks to the display (RAII):
//
//  - the outermost transaction acquires the device's port and clears its buffers; nested
//    ones (an operation calling another operation of the same device) share it;
//  - leaving normally lowers the depth and releases the port at depth 0;
//  - leaving by an exception aborts the transaction: the port is released once and the depth
//    becomes 0, however deep the failure happened.
//
// Nesting is counted for the thread that opened the outermost transaction. If the port cannot
// be taken because another transfer holds it (or is taking it over from the monitor thread),
// whichever thread that is, MethodCollisionException with `prefix` + the blocked-port text is
// thrown and nothing changes. Lives on the stack of the thread that runs the operation.
class PortTransaction {
public:
    PortTransaction(KestrixDevice& device, std::wstring_view prefix);
    ~PortTransaction();
    PortTransaction(const PortTransaction&) = delete;
    PortTransaction& operator=(const PortTransaction&) = delete;

    // The open port of the device.
    SerialPort& port() const;

private:
    KestrixDevice& device_;
    std::wstring_view prefix_;
    int uncaughtAtStart_;
};

}  // namespace ZoDor
