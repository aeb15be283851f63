#pragma once

#include <string>

namespace ZoDor {

// Supplies the model name of the display whose own name is not in the model table
// (device-type code 144). Not owned by the device; consulted only while getDeviceName runs.
class DeviceNameSource {
public:
    virtual std::wstring getName() const = 0;
    virtual ~DeviceNameSource() = default;

protected:
    DeviceNameSource() = default;
    DeviceNameSource(const DeviceNameSource&) = default;
    DeviceNameSource& operator=(const DeviceNameSource&) = default;
};

}  // namespace ZoDor
