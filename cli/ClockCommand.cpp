/*
 * Reads or sets a display's real-time clock through one of three actions. define() pairs each
 * subcommand with a member function in actions_, and run() calls the function whose subcommand was
 * parsed, so define() and the parse must come first. Each action checks that the display supports
 * the clock service before it sends its request through onDisplay, and prints a result only after
 * that call returns.
 */
#include "cli/ClockCommand.h"

#include <CLI/CLI.hpp>

#include "cli/ClockText.h"
#include "cli/CommandResult.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/platform/Clock.h"

namespace kestrix {
namespace {

const OperationWords kGet = maintenanceWords("reading the clock", "clock get");
const OperationWords kSet = maintenanceWords("setting the clock", "clock set");
const OperationWords kSync = maintenanceWords("setting the clock", "clock sync");

// A family that takes the clock requests without a clock does nothing with them; the
// display's answer to the clock service tells.
void requireClock(const ChosenDevice& chosen, const OperationWords& operation) {
    // Runs before every clock request here, so an action never reports success for a request the
    // display ignored.
    if (!chosen.device->isServiceSupported(ZoDor::ServiceCode::kRealTimeClock)) {
        throw notSupported(chosen, operation);
    }
}

// "clock" is null when the fields make no real date, while the single fields still carry the raw
// values: a month of 0 gives "clock": null beside "month": 0.
nlohmann::json clockJson(const ZoDor::DeviceDateTime& t) {
    return {{"clock", isRealDateTime(t) ? nlohmann::json(clockIsoText(t)) : nlohmann::json()},
            {"year", t.year},
            {"month", t.month},
            {"day", t.day},
            {"hour", t.hour},
            {"minute", t.minute},
            {"second", t.second}};
}

}  // namespace

std::string_view ClockCommand::summary() const {
    return "The real-time clock of one display: get, set, sync.";
}

void ClockCommand::define(CLI::App& command) {
    // Zero actions pass the parse, so that a bare "kestrix clock" reaches the usage failure at the
    // end of run(); two actions are refused.
    command.require_subcommand(0, 1);
    // The footer already set is read before the new one replaces it, and so stays at the end.
    command.footer(
        "The display is chosen by the options after the action (kestrix clock get --help). A "
        "display without a real-time clock ends with a line that names it and the model "
        "(exit 1).\n\n" +
        command.get_footer());
    actions_.emplace_back(command.add_subcommand("get", "Tell the display's date and time."),
                          &ClockCommand::get);
    // Kept apart from actions_ as well, because run() must recognise this action to check its text
    // early.
    set_ = command.add_subcommand("set", "Set the display's clock to a date and time.");
    set_->footer(
        "TEXT is local time as \"YYYY-MM-DD HH:MM:SS\", in quotes for the blank: "
        "kestrix clock set \"2026-12-19 08:30:00\".");
    // The parser writes into text_ through a reference, so this object must stay in place until
    // parsing is over.
    set_->add_option("TEXT", text_, "The date and time, YYYY-MM-DD HH:MM:SS.")->required();
    actions_.emplace_back(set_, &ClockCommand::set);
    actions_.emplace_back(
        command.add_subcommand("sync", "Set the display's clock to the computer's local time."),
        &ClockCommand::sync);
}

int ClockCommand::run(ToolContext& context) {
    for (const auto& [app, action] : actions_) {
        if (!app->parsed()) {
            continue;
        }
        // set() relies on this check when it takes the parsed value without testing it.
        if (app == set_) {
            std::string problem;
            if (!parseClockText(text_, problem)) {
                throw ToolFailure(Cause::Usage,
                                  "clock set: '" + text_ + "' is no date and time: " + problem);
            }
        }
        ChosenDevice chosen = chooseDevice(context);
        // A stop requested while the display was being chosen takes effect here, before the clock
        // is read or changed.
        context.stop.throwIfRequested();
        return (this->*action)(context, chosen);
    }
    throw ToolFailure(Cause::Usage,
                      "clock needs an action: get, set or sync (kestrix clock --help)");
}

int ClockCommand::get(ToolContext& context, ChosenDevice& chosen) {
    requireClock(chosen, kGet);
    ZoDor::DeviceDateTime now;
    onDisplay(chosen, kGet, [&] { chosen.device->getRealTimeClock(&now); });
    printResult(context,
                "Clock of " + displayWords(chosen) + ": " + clockText(now) +
                    (isRealDateTime(now) ? "" : " (not a real date and time)"),
                clockJson(now));
    return kExitSuccess;
}

int ClockCommand::set(ToolContext& context, ChosenDevice& chosen) {
    requireClock(chosen, kSet);
    std::string problem;
    // Never empty here: run() has already parsed the same text_. Calling set() without that check
    // could throw std::bad_optional_access.
    const ZoDor::DeviceDateTime wanted = parseClockText(text_, problem).value();
    onDisplay(chosen, kSet, [&] { chosen.device->setRealTimeClock(wanted); });
    printResult(context, "Clock of " + displayWords(chosen) + " set to " + clockText(wanted),
                clockJson(wanted));
    return kExitSuccess;
}

int ClockCommand::sync(ToolContext& context, ChosenDevice& chosen) {
    requireClock(chosen, kSync);
    // The time the library sends is read inside the call; this one, read just before, is
    // what the line tells (the seconds may differ by one).
    const ZoDor::SystemTime pc = ZoDor::currentClock().localTime();
    // Braces refuse implicit narrowing, hence the written casts; month, day and time values all
    // fit in a byte.
    const ZoDor::DeviceDateTime told{pc.year,
                                     static_cast<std::uint8_t>(pc.month),
                                     static_cast<std::uint8_t>(pc.day),
                                     static_cast<std::uint8_t>(pc.hour),
                                     static_cast<std::uint8_t>(pc.minute),
                                     static_cast<std::uint8_t>(pc.second)};
    onDisplay(chosen, kSync, [&] { chosen.device->synchronizeDateTimeToPc(); });
    printResult(context,
                "Clock of " + displayWords(chosen) + " set to the computer's time (" +
                    clockText(told) + ")",
                clockJson(told));
    return kExitSuccess;
}

}  // namespace kestrix
