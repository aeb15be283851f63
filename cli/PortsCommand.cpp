/*
 * Lists the serial and USB-HID ports a search would consider. run() first gathers two lists,
 * comLines() from the COM map and hidLines() from the HID enumeration, and then hands both to
 * printText() or printJson(), so the two forms rest on the same data. The state of a device node
 * is the one found while its list was built. Both printers take the wording of a state from the
 * table kStates, by way of wordsOf().
 */
#include "cli/PortsCommand.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/ToolFailure.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/DeviceNode.h"
#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/Settings.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/DevicePath.h"
#include "devicelib/port/HidDeviceList.h"
#include "devicelib/port/HidProductTable.h"
#include "devicelib/port/PortType.h"
#include "devicelib/port/SerialPortType.h"

namespace kestrix {
namespace {

// Four lower-case hex digits with leading zeros, so 0x1a2 gives "01a2". The mask keeps the value
// to 16 bits and thereby the text within the buffer.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFU);
    return text;
}

struct StateWords {
    ZoDor::DeviceNodeState state;
    std::string_view key;
    std::string_view words;  // "" for a usable node
};

// Unreachable has to stay the fourth row, since wordsOf() falls back on it by index. The keys go
// into the JSON output, the words into the text.
constexpr StateWords kStates[] = {
    {ZoDor::DeviceNodeState::Usable, "usable", ""},
    {ZoDor::DeviceNodeState::Missing, "missing", "does not exist"},
    {ZoDor::DeviceNodeState::PermissionDenied, "permissionDenied",
     "permission denied (see Device permissions in the README)"},
    {ZoDor::DeviceNodeState::Unreachable, "unreachable", "cannot be examined"},
};

// A state that is not in the table reads as unreachable. The returned reference stays valid,
// because the table has static storage.
const StateWords& wordsOf(ZoDor::DeviceNodeState state) {
    for (const StateWords& w : kStates) {
        if (w.state == state) {
            return w;
        }
    }
    return kStates[3];
}

struct ComLine {
    ZoDor::ComPortMapEntry entry;
    std::string type;
    ZoDor::DeviceNodeState state;
};

// hidLines() fills either kind or reason, depending on searched. state stays empty when no device
// node is found for the path.
struct HidLine {
    ZoDor::HidDeviceInfo info;
    bool searched = false;
    std::string reason;  // why it is not searched
    std::string kind;    // "native" or "serial bridge" when searched
    std::optional<ZoDor::DeviceNodeState> state;
};

std::vector<ComLine> comLines() {
    const std::vector<ZoDor::ComPortMapEntry> map = ZoDor::readComPortMap();
    std::vector<ComLine> lines;
    lines.reserve(map.size());
    for (const ZoDor::ComPortMapEntry& entry : map) {
        lines.push_back(
            {entry, ZoDor::toUtf8(ZoDor::portTypeName(ZoDor::serialPortTypeOf(entry.number, map))),
             ZoDor::inspectDeviceNode(entry.devicePath).state});
    }
    return lines;
}

// Runs the library's own search listing first and then matches the full enumeration against it by
// exact path. Whether a device is searched is thus not worked out again here; the tests further
// down only explain why a device was left out.
std::vector<HidLine> hidLines() {
    ZoDor::HidDeviceList searched;
    ZoDor::listHidDevices(searched);
    std::vector<std::wstring> searchedPaths;
    for (std::size_t i = 0; i < searched.count(); ++i) {
        searchedPaths.push_back(searched.devicePath(i));
    }
    const std::uint16_t vendor = ZoDor::configuredHidVendorId();
    std::vector<HidLine> lines;
    for (const ZoDor::HidDeviceInfo& info : ZoDor::enumerateHidDevices()) {
        HidLine line;
        line.info = info;
        line.searched =
            std::find(searchedPaths.begin(), searchedPaths.end(), info.path) != searchedPaths.end();
        if (line.searched) {
            line.kind = ZoDor::isNativeHidProduct(info.productId) ? "native" : "serial bridge";
        } else if (info.vendorId != vendor) {
            // The first reason that fits is the one shown, so the order matters: a device of
            // another vendor is not described by its interface or product.
            line.reason = "another vendor";
        } else if (info.interfaceNumber > 0) {
            // A negative interface number, which the printers show as not composite, gets past
            // this test just as 0 does.
            line.reason = "only interface 0 of a composite device is searched";
        } else if (!ZoDor::supportedHidProductKind(info.productId)) {
            line.reason = "not a supported product";
        } else {
            // Reached when vendor, interface and product would all do and the search listing still
            // lacks the path.
            line.reason = "its path is not one the search takes";
        }
        if (const auto node = ZoDor::hidDeviceNode(info.path)) {
            line.state = ZoDor::inspectDeviceNode(*node).state;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string comSource() {
    if (const auto map = ZoDor::setting("com_map")) {
        return "the COM map " + *map;
    }
    return "udev";
}

// Builds the whole text and writes it with one call. A usable port reads "COM3: /dev/ttyS2 (TYPE,
// driver NAME)"; without a driver the parentheses hold the type alone, and another state adds its
// words after a comma.
void printText(Console& console, const std::vector<ComLine>& com, const std::vector<HidLine>& hid) {
    std::string text = "COM ports, from " + comSource() + ":" + (com.empty() ? " none" : "") + "\n";
    for (const ComLine& c : com) {
        text +=
            "  COM" + std::to_string(c.entry.number) + ": " + c.entry.devicePath + " (" + c.type;
        if (!c.entry.driver.empty()) {
            text += ", driver " + c.entry.driver;
        }
        text += ")";
        if (const std::string_view words = wordsOf(c.state).words; !words.empty()) {
            text += ", " + std::string(words);
        }
        text += "\n";
    }
    text += "USB-HID devices (the displays' vendor id is " + hex4(ZoDor::configuredHidVendorId()) +
            "):" + (hid.empty() ? " none" : "") + "\n";
    for (const HidLine& h : hid) {
        text +=
            "  " + ZoDor::toUtf8(h.info.path) + ": vendor " + hex4(h.info.vendorId) + ", product " +
            hex4(h.info.productId) + ", " +
            (h.info.interfaceNumber < 0 ? std::string("not composite")
                                        : "interface " + std::to_string(h.info.interfaceNumber)) +
            ", " + (h.searched ? "searched (" + h.kind + " display)" : "not searched: " + h.reason);
        if (h.state) {
            if (const std::string_view words = wordsOf(*h.state).words; !words.empty()) {
                text += ", " + std::string(words);
            }
        }
        text += "\n";
    }
    console.out(text);
}

void printJson(Console& console, const std::vector<ComLine>& com, const std::vector<HidLine>& hid) {
    nlohmann::json comPorts = nlohmann::json::array();
    for (const ComLine& c : com) {
        comPorts.push_back({{"number", c.entry.number},
                            {"path", c.entry.devicePath},
                            {"type", c.type},
                            {"driver", c.entry.driver},
                            {"state", wordsOf(c.state).key}});
    }
    nlohmann::json hidDevices = nlohmann::json::array();
    for (const HidLine& h : hid) {
        // The ids are strings of four hex digits, as in the text output, not JSON numbers. A
        // negative interface number becomes null.
        nlohmann::json device = {
            {"path", ZoDor::toUtf8(h.info.path)},
            {"vendorId", hex4(h.info.vendorId)},
            {"productId", hex4(h.info.productId)},
            {"interface", h.info.interfaceNumber < 0 ? nlohmann::json()
                                                     : nlohmann::json(h.info.interfaceNumber)},
            {"searched", h.searched}};
        // A device has either "kind" or "reason", so a reader of the JSON has to look at
        // "searched" first.
        device[h.searched ? "kind" : "reason"] = h.searched ? h.kind : h.reason;
        device["state"] = h.state ? nlohmann::json(wordsOf(*h.state).key) : nlohmann::json();
        hidDevices.push_back(std::move(device));
    }
    // "comMap" is null when the setting is absent, the case for which the text output says "udev".
    const auto map = ZoDor::setting("com_map");
    const nlohmann::json out = {{"comMap", map ? nlohmann::json(*map) : nlohmann::json()},
                                {"comPorts", comPorts},
                                {"vendorId", hex4(ZoDor::configuredHidVendorId())},
                                {"hidDevices", hidDevices}};
    console.out(out.dump(2) + "\n");
}

}  // namespace

std::string_view PortsCommand::summary() const {
    return "List what a search looks at: the COM ports with their ttys, types and drivers, and "
           "the USB-HID devices with vendor, product and interface.";
}

int PortsCommand::run(ToolContext& context) {
    const std::vector<ComLine> com = comLines();
    const std::vector<HidLine> hid = hidLines();
    if (context.console.json()) {
        printJson(context.console, com, hid);
    } else {
        printText(context.console, com, hid);
    }
    // Empty lists are a valid answer too and give the same exit code.
    return kExitSuccess;
}

}  // namespace kestrix
