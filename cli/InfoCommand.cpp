/*
 * Describes one chosen display and prints that single report either as JSON or as text.
 */
#include "cli/InfoCommand.h"

#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceReport.h"
#include "devicelib/core/KestrixDevice.h"

namespace kestrix {

std::string_view InfoCommand::summary() const {
    return "Everything about one display: protocol version, services and protocol families.";
}

int InfoCommand::run(ToolContext& context) {
    const ChosenDevice chosen = chooseDevice(context);
    const DeviceReport report = describe(*chosen.device, true);
    if (context.console.json()) {
        // dump(2) indents by two spaces and ends without a line break, so one is added here.
        context.console.out(toJson(report).dump(2) + "\n");
    } else {
        context.console.out(toText(report, context.console.verbose()));
    }
    return kExitSuccess;
}

}  // namespace kestrix
