/*
 * Asks the chosen display for its battery figures and builds the text line and the JSON array from
 * one list, so both forms agree in values and order.
 */
#include "cli/BatteryCommand.h"

#include "cli/CommandResult.h"
#include "cli/DeviceChoice.h"
#include "devicelib/core/KestrixDevice.h"

namespace kestrix {

std::string_view BatteryCommand::summary() const {
    return "The battery figures of one display, as the display reports them.";
}

int BatteryCommand::run(ToolContext& context) {
    const ChosenDevice chosen = chooseDevice(context);
    ZoDor::BatteryInfo info;
    onDisplay(chosen, maintenanceWords("reading the battery", "battery"),
              [&] { chosen.device->requestBatteryInfo(&info); });
    const nlohmann::json values = {info.value1, info.value2, info.value3, info.value4, info.value5};
    std::string figures;
    // The separator goes in only when text already stands before it, so 80, 5 and 0 become "80, 5,
    // 0" with no comma at either end.
    for (const auto& value : values) {
        figures += (figures.empty() ? "" : ", ") + std::to_string(value.get<std::uint32_t>());
    }
    printResult(context,
                "Battery of " + displayWords(chosen) + ": " + figures +
                    " (the display's five figures; their meanings are the model's)",
                {{"battery", values}});
    return kExitSuccess;
}

}  // namespace kestrix
