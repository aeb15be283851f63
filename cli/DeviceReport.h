#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ZoDor {
class KestrixDevice;
}

namespace kestrix {

// What the tool tells about one found display. Values a device does not have stay empty.
struct DeviceReport {
    int deviceType = 0;
    std::string model;  // "" for a code the model table does not know
    int cells = 0;
    std::string port;  // "COM3" or the USB-HID path
    std::optional<std::string> serialNumber;
    std::optional<std::string> firmwareVersion;
    std::optional<bool> bluetooth;

    // Filled for `info` only.
    struct Service {
        int code;
        std::string meaning;
    };
    std::vector<Service> services;
    struct Family {
        std::string strategy;  // interface, e.g. "file transfer"
        std::string family;    // class chosen for it
    };
    std::vector<Family> families;
    std::optional<int> protocolVersion;
};

// Reads what the device can tell without failing: a query the device does not support
// leaves its value empty. `detailed` adds services and strategy families.
DeviceReport describe(const ZoDor::KestrixDevice& device, bool detailed);

nlohmann::json toJson(const DeviceReport& report);

// Readable lines for a terminal or a screen reader: one "label: value" per line.
std::string toText(const DeviceReport& report);

}  // namespace kestrix
