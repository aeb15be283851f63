/*
 * Gathers what one display tells about itself into a plain record, then renders that record as
 * JSON or as text. describe does the device access; toJson and toText read only the record and
 * never touch the device. Both renderers take a non-empty families list as the sign that the
 * detailed part was filled, so describe must add families for a detailed report only.
 */
#include "cli/DeviceReport.h"

#include <set>
#include <sstream>

#include "cli/PrintableText.h"
#include "cli/ServiceCodes.h"
#include "cli/StrategyWords.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

constexpr int kReadSerialNumber = ZoDor::ServiceCode::kReadSerialNumber;

// A query that the device's strategy does not offer throws the not-supported error; any other
// failure of a query is also reported as "not available" rather than ending the listing.
template <class T, class F>
std::optional<T> ask(F&& query) {
    try {
        return query();
    } catch (const ZoDor::KxException&) {
        // Only the library's own exceptions become an empty value; others, such as std::bad_alloc,
        // still reach the caller of describe.
        return std::nullopt;
    }
}

std::string portText(const ZoDor::KestrixDevice& device) {
    if (device.isUsbHid()) {
        return ZoDor::toUtf8(device.getHidPath());
    }
    return "COM" + std::to_string(device.getComPort());
}

// The major number is in the bits above the low byte, the minor in the low byte, both printed in
// decimal without padding: 0x0102 gives "1.2" and 0x010A gives "1.10".
std::string versionText(int version) {
    return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
    // A default-constructed json is null, so the key stays in the object and a reader can tell
    // "not available" from a value.
    return value ? nlohmann::json(*value) : nlohmann::json();
}

}  // namespace

DeviceReport describe(const ZoDor::KestrixDevice& device, bool detailed) {
    DeviceReport r;
    r.deviceType = device.getDeviceType();
    r.model = ZoDor::toUtf8(device.getDeviceName(nullptr));
    r.cells = device.getNumberOfCells();
    r.port = portText(device);
    // The serial number is requested only when the service is offered; the two queries after it
    // rely on ask alone.
    if (device.isServiceSupported(kReadSerialNumber)) {
        r.serialNumber = ask<std::string>([&] { return deviceText(device.getSerialNumber()); });
    }
    r.firmwareVersion = ask<std::string>([&] { return deviceText(device.getFirmwareVersion()); });
    r.bluetooth = ask<bool>([&] { return device.isBluetoothVersion(); });
    // Returning here leaves the protocol version, services and families empty, and both renderers
    // then leave those parts out.
    if (!detailed) {
        return r;
    }
    r.protocolVersion = device.getProtocolVersion();
    for (const ServiceCode& s : serviceCodes()) {
        // The always-supported code would be listed for any display and tell the user nothing.
        if (s.code != ZoDor::ServiceCode::kAlwaysSupported && device.isServiceSupported(s.code)) {
            r.services.push_back({s.code, std::string(s.meaning)});
        }
    }
    const ZoDor::StrategyFamilies families = device.getSelectedFamilies();
    for (std::size_t i = 0; i < families.size(); ++i) {
        // The position in the array is the enumerator's value, so the order of the families must
        // match StrategyInterface.
        const auto which = static_cast<ZoDor::StrategyInterface>(i);
        r.families.push_back({interfaceKey(which),
                              ZoDor::toUtf8(ZoDor::StrategySelection::interfaceName(which)),
                              ZoDor::toUtf8(families[i]), familyWords(families[i])});
    }
    return r;
}

nlohmann::json toJson(const DeviceReport& r) {
    nlohmann::json j;
    if (r.number != 0) {
        j["number"] = r.number;
    }
    j["deviceType"] = r.deviceType;
    j["model"] = r.model;
    j["cells"] = r.cells;
    j["port"] = r.port;
    j["serialNumber"] = orNull(r.serialNumber);
    j["firmwareVersion"] = orNull(r.firmwareVersion);
    j["bluetooth"] = orNull(r.bluetooth);
    // Three cases: no value leaves the key out, 0 writes null, anything else is written as text.
    if (r.protocolVersion) {
        j["protocolVersion"] =
            *r.protocolVersion != 0 ? nlohmann::json(versionText(*r.protocolVersion)) : nullptr;
    }
    // Tests the families rather than the services, so that a detailed report without services
    // still has its "services" key.
    if (!r.families.empty()) {
        // Made an array explicitly: without this an empty list would come out as null instead of
        // [].
        j["services"] = nlohmann::json::array();
        for (const auto& s : r.services) {
            j["services"].push_back({{"code", s.code}, {"meaning", s.meaning}});
        }
        j["strategies"] = nlohmann::json::object();
        for (const auto& f : r.families) {
            j["strategies"][f.key] = f.className;
        }
    }
    return j;
}

std::string toText(const DeviceReport& r, bool verbose) {
    std::ostringstream out;
    out << "Model: "
        << (r.model.empty() ? "unknown (device-type code " + std::to_string(r.deviceType) + ")"
                            : r.model)
        << "\n";
    out << "Cells: " << r.cells << "\n";
    out << "Port: " << r.port << "\n";
    if (r.serialNumber) {
        out << "Serial number: " << *r.serialNumber << "\n";
    }
    if (r.firmwareVersion) {
        out << "Firmware version: " << *r.firmwareVersion << "\n";
    }
    if (r.bluetooth) {
        out << "Bluetooth: " << (*r.bluetooth ? "yes" : "no") << "\n";
    }
    if (r.protocolVersion) {
        out << "Protocol version: "
            << (*r.protocolVersion == 0
                    ? std::string("not answered, so the library treats it as unknown and some "
                                  "services may be missing")
                    : versionText(*r.protocolVersion))
            << "\n";
    }
    if (r.families.empty()) {
        return out.str();
    }
    out << "Device-type code: " << r.deviceType << "\n";
    out << "Services:" << (r.services.empty() ? " none" : "") << "\n";
    // Several codes can share one meaning. Without verbose a meaning is printed at its first code
    // only: insert returns true in second just for a text not yet in the set.
    std::set<std::string> told;
    for (const auto& s : r.services) {
        if (verbose) {
            out << "  " << s.code << ": " << s.meaning << "\n";
        } else if (told.insert(s.meaning).second) {
            out << "  " << s.meaning << "\n";
        }
    }
    out << "Protocols:\n";
    for (const auto& f : r.families) {
        out << "  " << f.interface << ": " << f.words;
        if (verbose) {
            out << " (" << f.className << ")";
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace kestrix
