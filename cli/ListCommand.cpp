/*
 * Runs one search over the displays and turns each one found into a report, then prints all
 * reports as one JSON object or as numbered text. Ports that could not be used travel in the same
 * search result and are reported after the output. An empty list ends with its own exit code,
 * unless problems were met, in which case run() throws before anything is printed.
 */
#include "cli/ListCommand.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/DeviceReport.h"
#include "cli/DisplaySearch.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"

namespace kestrix {
namespace {

// Takes only the ports that hold a problem. Without one the result is an empty array, not null, so
// "problems" is a list in either case.
nlohmann::json problemsJson(const SearchResult& result) {
    nlohmann::json problems = nlohmann::json::array();
    for (const ProbedPort& port : result.ports) {
        if (port.problem) {
            problems.push_back({{"port", port.place.name()},
                                {"cause", causeName(port.problem->cause)},
                                {"message", port.problem->message}});
        }
    }
    return problems;
}

}  // namespace

std::string_view ListCommand::summary() const {
    return "Search every COM port and every supported USB-HID device and list the displays, "
           "numbered for --device N.";
}

int ListCommand::run(ToolContext& context) {
    const SearchResult result = searchDisplays(context);
    const int count = result.displays->getNumberOfDevices();
    if (count == 0 && result.problemCount() != 0) {
        throw nothingFound(result);
    }
    std::vector<DeviceReport> reports;
    bool hid = false;
    for (int i = 0; i < count; ++i) {
        const ZoDor::KestrixDevice& device = *result.displays->getDevice(i);
        reports.push_back(describe(device, false));
        // The library counts from 0 and the user from 1: index 0 is shown as Display 1.
        reports.back().number = i + 1;
        hid = hid || device.isUsbHid();
    }

    if (context.console.json()) {
        nlohmann::json displays = nlohmann::json::array();
        for (const DeviceReport& r : reports) {
            displays.push_back(toJson(r));
        }
        const nlohmann::json out = {{"displays", displays}, {"problems", problemsJson(result)}};
        context.console.out(out.dump(2) + "\n");
    } else if (reports.empty()) {
        context.console.out("No display found.\n");
    } else {
        std::string text;
        for (const DeviceReport& r : reports) {
            // The blank line goes before each display but the first, so the text neither begins
            // nor ends with one.
            text += (r.number > 1 ? "\n" : "") + std::string("Display ") +
                    std::to_string(r.number) + " of " + std::to_string(count) + "\n" +
                    toText(r, context.console.verbose());
        }
        // The hint is for a person at a terminal; redirected output holds the reports alone.
        if (context.console.outputIsTerminal()) {
            text += "\nOther commands take a display as --device N (its number above)";
            text += hid ? ", or a USB-HID path in single quotes: --hid 'PATH'.\n" : ".\n";
        }
        context.console.out(text);
    }
    reportSearchProblems(context, result);
    return reports.empty() ? kExitNotFound : kExitSuccess;
}

}  // namespace kestrix
