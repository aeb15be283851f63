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

// What the tool tells about one display. Values a device does not have stay empty. Texts
// that came from the device are escaped (PrintableText.h).
struct DeviceReport {
    int number = 0;  // its place in `kestrix list` (--device N); 0 when not from a list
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
        std::string key;        // interface, for JSON: "fileTransfer"
        std::string interface;  // interface, in words: "file transfer"
        std::string className;  // class chosen for it
        std::string words;      // that class in words: "DiRevAz 1.02"
    };
    std::vector<Family> families;
    std::optional<int> protocolVersion;  // 0: the display did not answer the version request
};

// Reads what the device can tell without failing: a query the device does not support
// leaves its value empty. `detailed` adds the protocol version, services and strategy
// families.
DeviceReport describe(const ZoDor::KestrixDevice& device, bool detailed);

// Keys in lower camel case, one style for every object the tool prints.
nlohmann::json toJson(const DeviceReport& report);

// Readable lines for a terminal or a screen reader: one "label: value" per line, families and
// services in words; `verbose` adds service codes and class names.
std::string toText(const DeviceReport& report, bool verbose);

}  // namespace kestrix
