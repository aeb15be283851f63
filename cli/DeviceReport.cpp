#include "cli/DeviceReport.h"

#include <sstream>

#include "cli/ServiceCodes.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

using ZoDor::toUtf8;

// A query that the device's strategy does not offer throws the not-supported error; any other
// failure of a query is also reported as "not available" rather than ending the listing.
template <class T, class F>
std::optional<T> ask(F&& query) {
    try {
        return query();
    } catch (const ZoDor::KxException&) {
        return std::nullopt;
    }
}

std::string portText(const ZoDor::KestrixDevice& device) {
    if (device.isUsbHid()) {
        return toUtf8(device.getHidPath());
    }
    return "COM" + std::to_string(device.getComPort());
}

std::string versionText(int version) {
    return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

}  // namespace

DeviceReport describe(const ZoDor::KestrixDevice& device, bool detailed) {
    DeviceReport r;
    r.deviceType = device.getDeviceType();
    r.model = toUtf8(device.getDeviceName(nullptr));
    r.cells = device.getNumberOfCells();
    r.port = portText(device);
    if (device.isServiceSupported(12)) {
        r.serialNumber = ask<std::string>([&] { return toUtf8(device.getSerialNumber()); });
    }
    r.firmwareVersion = ask<std::string>([&] { return toUtf8(device.getFirmwareVersion()); });
    r.bluetooth = ask<bool>([&] { return device.isBluetoothVersion(); });
    if (detailed) {
        for (const ServiceCode& s : serviceCodes()) {
            if (s.code != 0 && device.isServiceSupported(s.code)) {
                r.services.push_back({s.code, std::string(s.meaning)});
            }
        }
        const ZoDor::StrategyFamilies families = device.getSelectedFamilies();
        for (std::size_t i = 0; i < families.size(); ++i) {
            const auto which = static_cast<ZoDor::StrategyInterface>(i);
            r.families.push_back(
                {toUtf8(ZoDor::StrategySelection::interfaceName(which)), toUtf8(families[i])});
        }
    }
    return r;
}

nlohmann::json toJson(const DeviceReport& r) {
    nlohmann::json j;
    j["deviceType"] = r.deviceType;
    j["model"] = r.model;
    j["cells"] = r.cells;
    j["port"] = r.port;
    j["serialNumber"] = r.serialNumber ? nlohmann::json(*r.serialNumber) : nlohmann::json();
    j["firmwareVersion"] =
        r.firmwareVersion ? nlohmann::json(*r.firmwareVersion) : nlohmann::json();
    j["bluetooth"] = r.bluetooth ? nlohmann::json(*r.bluetooth) : nlohmann::json();
    if (r.protocolVersion) {
        j["protocolVersion"] = versionText(*r.protocolVersion);
    }
    if (!r.services.empty() || !r.families.empty()) {
        j["services"] = nlohmann::json::array();
        for (const auto& s : r.services) {
            j["services"].push_back({{"code", s.code}, {"meaning", s.meaning}});
        }
        j["strategies"] = nlohmann::json::object();
        for (const auto& f : r.families) {
            j["strategies"][f.strategy] = f.family;
        }
    }
    return j;
}

std::string toText(const DeviceReport& r) {
    std::ostringstream out;
    out << "Model: "
        << (r.model.empty() ? "unknown (code " + std::to_string(r.deviceType) + ")" : r.model)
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
            << (*r.protocolVersion == 0 ? std::string("not answered")
                                        : versionText(*r.protocolVersion))
            << "\n";
    }
    if (!r.families.empty()) {
        out << "Device-type code: " << r.deviceType << "\n";
        out << "Services:\n";
        for (const auto& s : r.services) {
            out << "  " << s.code << ": " << s.meaning << "\n";
        }
        out << "Strategies:\n";
        for (const auto& f : r.families) {
            out << "  " << f.strategy << ": " << f.family << "\n";
        }
    }
    return out.str();
}

}  // namespace kestrix
