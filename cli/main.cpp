// kestrix: the command-line tool over the device library.
//
// Exit codes: 0 a device was found (and described), 1 none was found, 2 a usage or system error.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/DeviceReport.h"
#include "cli/EmbeddedSimulation.h"
#include "devicelib/core/DeviceList.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/ComPortList.h"
#include "devicelib/port/DevicePath.h"

namespace {

constexpr int kFound = 0;
constexpr int kNoneFound = 1;
constexpr int kError = 2;

int fail(const std::string& problem) {
    std::cerr << "kestrix: " << problem << "\n";
    return kError;
}

void print(const std::vector<kestrix::DeviceReport>& reports, bool json) {
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& r : reports) {
            list.push_back(kestrix::toJson(r));
        }
        std::cout << list.dump(2) << "\n";
        return;
    }
    if (reports.empty()) {
        std::cout << "No display found.\n";
        return;
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (i > 0) {
            std::cout << "\n";
        }
        std::cout << kestrix::toText(reports[i]);
    }
}

int runList(bool json) {
    std::vector<int> comPorts;
    ZoDor::listComPorts(comPorts);
    ZoDor::DeviceList devices;
    // Service 0 is answered by every identified display: "any service".
    devices.searchDevicesParallel({0, 1}, comPorts, {0}, nullptr);
    std::vector<kestrix::DeviceReport> reports;
    reports.reserve(static_cast<std::size_t>(devices.getNumberOfDevices()));
    for (int i = 0; i < devices.getNumberOfDevices(); ++i) {
        reports.push_back(kestrix::describe(*devices.getDevice(i), false));
    }
    print(reports, json);
    return reports.empty() ? kNoneFound : kFound;
}

int runInfo(std::optional<int> com, std::optional<std::string> hid, bool json) {
    std::unique_ptr<ZoDor::KestrixDevice> device;
    const std::string where = com ? "COM" + std::to_string(*com) : *hid;
    try {
        if (com) {
            device = std::make_unique<ZoDor::KestrixDevice>(*com);
        } else {
            std::uint16_t productId = 0;
            if (!ZoDor::checkDevicePath(ZoDor::fromUtf8(*hid), productId)) {
                return fail("'" + *hid +
                            "' is not the path of a supported USB-HID display (see kestrix list)");
            }
            device = std::make_unique<ZoDor::KestrixDevice>(ZoDor::fromUtf8(*hid));
        }
    } catch (const ZoDor::NoDeviceFoundException&) {
        std::cerr << "kestrix: no display answers on " << where << "\n";
        return kNoneFound;
    } catch (const ZoDor::PortException& e) {
        std::cerr << "kestrix: cannot use " << where << ": " << ZoDor::toUtf8(e.getMessage())
                  << "\n";
        return kNoneFound;
    }
    kestrix::DeviceReport report = kestrix::describe(*device, true);
    report.protocolVersion = device->getProtocolVersion();
    if (json) {
        std::cout << kestrix::toJson(report).dump(2) << "\n";
    } else {
        std::cout << kestrix::toText(report);
    }
    return kFound;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kestrix: find Kestrix braille displays and talk to them.\n"
        "Exit codes: 0 found, 1 none found, 2 usage or system error."};
    app.require_subcommand(1);

    std::vector<std::string> simulate;
    bool json = false;
    const std::string simulateHelp =
        "Start an embedded simulated display of MODEL first (a device-type code such as 84, or a "
        "model name such as Vivanta; add :com or :hid to choose the port kind). Repeatable.";

    CLI::App* list = app.add_subcommand(
        "list", "Search every COM port and every supported USB-HID device and list the displays.");
    list->add_option("--simulate", simulate, simulateHelp)->type_name("MODEL");
    list->add_flag("--json", json, "Print JSON for scripts.");

    std::optional<int> com;
    std::optional<std::string> hid;
    CLI::App* info = app.add_subcommand(
        "info", "Everything about one display: protocol version, services, strategy families.");
    info->add_option("--simulate", simulate, simulateHelp)->type_name("MODEL");
    info->add_flag("--json", json, "Print JSON for scripts.");
    auto* comOption = info->add_option("--com", com, "COM port number of the display.")
                          ->check(CLI::PositiveNumber);
    info->add_option("--hid", hid, "USB-HID device path of the display.")->excludes(comOption);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kError;
    }

    try {
        kestrix::EmbeddedSimulation simulation;
        for (const std::string& model : simulate) {
            std::string problem;
            if (!simulation.start(model, problem)) {
                return fail(problem);
            }
        }
        if (list->parsed()) {
            return runList(json);
        }
        if (!com && !hid) {
            if (simulation.empty()) {
                return fail("info needs --com N, --hid PATH or --simulate MODEL");
            }
            const auto& first = simulation.displays().front();
            if (first.comPort != 0) {
                com = first.comPort;
            } else {
                hid = first.hidPath;
            }
        }
        return runInfo(com, hid, json);
    } catch (const ZoDor::KxException& e) {
        return fail(ZoDor::toUtf8(e.getMessage()));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
