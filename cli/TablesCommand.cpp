/*
 * Lists, installs and activates the braille tables of one display. define() stores each CLI11
 * subcommand with the method that carries it out, and run() calls the method whose subcommand was
 * parsed. For an install, run() first checks and reads the file into table_, so a bad file fails
 * before a display is chosen; the install methods rely on table_ being set. Failures leave as
 * exceptions, while a finished action prints text and JSON through printResult and returns
 * kExitSuccess. Slots are known by their names here, and an empty name stands for a free slot.
 */
#include "cli/TablesCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "app/BrailleTable.h"
#include "app/TableSlotChoice.h"
#include "cli/CommandResult.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/FileUpload.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/StrategyWords.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

using ZoDor::ServiceCode;

// The wording handed to onDisplay and notSupported, one entry per operation rather than per
// action. The list action uses the first two, and install switches from kInstall to kActivate for
// its second step, so a failure can be told by the step it happened in.
const OperationWords kNames = maintenanceWords("reading the braille table names", "tables list");
const OperationWords kUsed = maintenanceWords("reading the used braille tables", "tables list");
const OperationWords kInstall = maintenanceWords("installing braille tables", "tables install");
const OperationWords kActivate = maintenanceWords("activating braille tables", "tables activate");

// The characters of a table name that a Vellix display keeps.
constexpr std::size_t kVellixNameChars = 8;

// Gives the extension with its dot, in lower case: "German.ASC" gives ".asc". A file called just
// ".asc" has no extension for std::filesystem, so it gives "" and run() refuses it.
std::string lowerExtension(const std::string& file) {
    std::string extension = std::filesystem::path(file).extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holds for non-ASCII bytes where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The selected families are indexed by the value of the StrategyInterface enumerator, so the
// Maintenance entry is picked by its cast.
std::string maintenanceFamily(const ChosenDevice& chosen) {
    const ZoDor::StrategyFamilies families = chosen.device->getSelectedFamilies();
    return familyWords(families[static_cast<std::size_t>(ZoDor::StrategyInterface::Maintenance)]);
}

// Shared by all three actions. The caller's words decide which operation a failure names, so an
// activate that cannot read the names is reported as an activate. A display without the names
// service is turned away before anything is read from it.
ZoDor::BrailleTablesNames readNames(const ChosenDevice& chosen, const OperationWords& words) {
    if (!chosen.device->isServiceSupported(ServiceCode::kBrailleTableNames)) {
        throw notSupported(chosen, words);
    }
    ZoDor::BrailleTablesNames names;
    onDisplay(chosen, words, [&] { chosen.device->getBrailleTablesNames(names); });
    return names;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// BrailleTable, and the unique_ptr member needs the complete type to destroy it.
TablesCommand::TablesCommand() = default;
TablesCommand::~TablesCommand() = default;

std::string_view TablesCommand::summary() const {
    return "The braille tables of one display: list, install, activate.";
}

void TablesCommand::define(CLI::App& command) {
    // No action at all is accepted by the parser on purpose: run() then ends with its own usage
    // message. More than one is a parse error.
    command.require_subcommand(0, 1);
    command.footer(
        "The display is chosen by the options after the action (kestrix tables install "
        "--help). An operation the display's maintenance family does not have ends with a line "
        "that names it and the model (exit 1).\n\n" +
        command.get_footer());
    // The order of actions_ does not matter, as at most one subcommand can be parsed. The pointers
    // stay owned by CLI11, so the command's App must outlive the calls to run().
    actions_.emplace_back(
        command.add_subcommand("list", "List the display's braille table slots and their names."),
        &TablesCommand::list);
    install_ = command.add_subcommand("install", "Install a braille table file and activate it.");
    install_->footer(
        "FILE is an .asc or .jbt table; its name on the display is its file name without the "
        "extension. A slot that holds a table of that name is only activated; otherwise the "
        "table goes to the first free slot and is activated there. When all nine slots hold "
        "tables nothing is sent (exit 1). A Vellix display keeps its tables by name (eight "
        "characters) and chooses the one it shows itself.");
    install_->add_option("FILE", file_, "The braille table file (.asc or .jbt).")->required();
    actions_.emplace_back(install_, &TablesCommand::install);
    CLI::App* activate = command.add_subcommand("activate", "Activate the table in a slot.");
    // The range check makes the parser refuse 0 or 10, which is what lets activate() narrow slot_
    // to std::uint8_t without losing anything.
    activate->add_option("N", slot_, "The slot, 1 to 9 (tables list shows them).")
        ->required()
        ->check(CLI::Range(static_cast<int>(ZoDor::BrailleTablesNames::kFirstSlot),
                           static_cast<int>(ZoDor::BrailleTablesNames::kLastSlot)));
    actions_.emplace_back(activate, &TablesCommand::activate);
}

int TablesCommand::run(ToolContext& context) {
    for (const auto& [app, action] : actions_) {
        if (!app->parsed()) {
            continue;
        }
        // Only install has a file. Everything that can be found wrong with it is found in this
        // block, cheapest check first: the extension, then the file, then its contents.
        if (app == install_) {
            const std::string extension = lowerExtension(file_);
            if (extension != ".asc" && extension != ".jbt") {
                throw ToolFailure(Cause::Usage, "tables install: " + file_ +
                                                    " is no braille table file (.asc or .jbt)");
            }
            FileUpload::requireLocalFile(file_);
            try {
                // A file that cannot be read counts as a system failure, unlike a wrong extension,
                // which is a usage failure.
                table_ = std::make_unique<BrailleTable>(ZoDor::fromUtf8(file_));
            } catch (const ZoDor::KxException& e) {
                throw ToolFailure(Cause::System, "tables install: cannot read " + file_ + ": " +
                                                     oneLine(e.getMessage()));
            }
            // An empty name could not be told from a free slot when the slots are compared by
            // name, so such a table goes no further.
            if (table_->name.empty()) {
                throw ToolFailure(Cause::Usage, "tables install: " + file_ +
                                                    " gives the table no name (its file name "
                                                    "without the extension is empty)");
            }
        }
        ChosenDevice chosen = chooseDevice(context);
        // A stop requested while the display was being chosen takes effect here, before the action
        // sends anything.
        context.stop.throwIfRequested();
        return (this->*action)(context, chosen);
    }
    // Reached only when no subcommand was parsed, since the parser lets that case through.
    throw ToolFailure(Cause::Usage,
                      "tables needs an action: list, install or activate (kestrix tables "
                      "--help)");
}

int TablesCommand::list(ToolContext& context, ChosenDevice& chosen) {
    const ZoDor::BrailleTablesNames names = readNames(chosen, kNames);
    // Stays empty on a display that does not report the used tables. The text then leaves the line
    // out, and the JSON carries null for "usedTables" instead of dropping the key.
    std::optional<std::pair<int, int>> used;
    if (chosen.device->isServiceSupported(ServiceCode::kBrailleSystem20010Maintenance19)) {
        int first = 0;
        int second = 0;
        onDisplay(chosen, kUsed, [&] { chosen.device->getUsedBrailleTables(first, second); });
        used.emplace(first, second);
    }
    std::string text = "Braille tables of " + displayWords(chosen) + ":";
    nlohmann::json slots = nlohmann::json::array();
    for (std::uint8_t slot = ZoDor::BrailleTablesNames::kFirstSlot;
         slot <= ZoDor::BrailleTablesNames::kLastSlot; ++slot) {
        // A free slot is printed as "(free)" but is null in the JSON, so a script cannot mistake
        // it for a table of that name.
        const std::wstring name = names.nameOf(slot);
        text += "\n  " + std::to_string(slot) + "  " + (name.empty() ? "(free)" : deviceText(name));
        slots.push_back(
            {{"slot", slot},
             {"name", name.empty() ? nlohmann::json() : nlohmann::json(deviceText(name))}});
    }
    if (used) {
        text += "\nUsed tables, as the display counts them: " + std::to_string(used->first) + ", " +
                std::to_string(used->second);
    }
    printResult(context, text,
                {{"slots", slots},
                 {"usedTables",
                  used ? nlohmann::json::array({used->first, used->second}) : nlohmann::json()}});
    return kExitSuccess;
}

// Expects table_ to be read already. The checks run from what rules the table out altogether,
// through what the display can tell about its slots, to the choice of a slot; the display is
// changed only after all of them pass.
int TablesCommand::install(ToolContext& context, ChosenDevice& chosen) {
    ZoDor::KestrixDevice& device = *chosen.device;
    const std::string who = displayWords(chosen);
    // This is the printable form for messages and JSON. Comparing and sending use table_->name
    // itself.
    const std::string name = deviceText(table_->name);
    // Before the slot question: the table itself cannot go to a display without backward
    // search, whichever slot it took. Every family that names its slots has it.
    if (table_->searchBackwards && !device.isVellixFamily() &&
        device.isServiceSupported(ServiceCode::kBrailleTables) &&
        !device.isServiceSupported(ServiceCode::kBrailleTableBackwardSearch)) {
        throw ToolFailure(Cause::NotSupported, "tables install: " + name +
                                                   " is to be searched backwards, which " + who +
                                                   " does not support");
    }
    // Without slot names there are three outcomes: a Vellix display takes the table by name,
    // another display that accepts tables is refused because a free slot cannot be told from a
    // used one, and a display without table support gets the general message.
    if (!device.isServiceSupported(ServiceCode::kBrailleTableNames)) {
        if (device.isServiceSupported(ServiceCode::kBrailleTables) && device.isVellixFamily()) {
            return installByName(context, chosen);
        }
        if (device.isServiceSupported(ServiceCode::kBrailleTables)) {
            throw ToolFailure(Cause::NotSupported,
                              "tables install: " + who +
                                  " cannot tell which of its braille table slots are free, so "
                                  "kestrix does not choose one (its maintenance: " +
                                  maintenanceFamily(chosen) + ")");
        }
        throw notSupported(chosen, kInstall);
    }
    const ZoDor::BrailleTablesNames names = readNames(chosen, kInstall);
    const TableSlotChoice choice = chooseTableSlot(names, table_->name);
    if (choice.action == TableSlotChoice::Action::NoFreeSlot) {
        throw ToolFailure(Cause::NoFreeSlot, "tables install: all nine braille table slots of " +
                                                 who + " hold tables, so " + name +
                                                 " was not sent");
    }
    // If slot 4 already holds a table of this name, send is false and only the activation of slot
    // 4 follows. If the name is nowhere and slot 6 is the first free one, the table is sent to
    // slot 6 and then activated there.
    const bool send = choice.action == TableSlotChoice::Action::SendAndActivate;
    if (send) {
        context.console.status("Sending the braille table " + name + " to " + who + "...");
        onDisplay(chosen, kInstall, [&] {
            device.receiveBrailleTable(
                std::span<const std::uint8_t, BrailleTable::kCodes>(table_->dots), table_->name,
                choice.slot, table_->searchBackwards);
        });
        // Stopping here leaves the table sent but not activated. A second install reads the names
        // again and, finding the table there, only activates it.
        context.stop.throwIfRequested();
    }
    context.console.status("Activating slot " + std::to_string(choice.slot) + " of " + who + "...");
    onDisplay(chosen, kActivate, [&] { device.activateBrailleTable(choice.slot); });
    context.console.clearStatus();
    printResult(context,
                send ? "Braille table " + name + " installed in slot " +
                           std::to_string(choice.slot) + " of " + who + " and activated"
                     : "Braille table " + name + " was in slot " + std::to_string(choice.slot) +
                           " of " + who + " already: activated it",
                {{"table", name}, {"slot", choice.slot}, {"sent", send}, {"activated", true}});
    return kExitSuccess;
}

int TablesCommand::installByName(ToolContext& context, ChosenDevice& chosen) {
    const std::string who = displayWords(chosen);
    const std::string name = deviceText(table_->name);
    // Only the warning shortens the name; the call below passes it whole. "german-basic" has 12
    // characters, so the warning shows "german-b".
    if (table_->name.size() > kVellixNameChars) {
        context.console.warning(who + " keeps " + std::to_string(kVellixNameChars) +
                                " characters of a table's name: " + name + " is sent as " +
                                deviceText(table_->name.substr(0, kVellixNameChars)));
    }
    context.console.status("Sending the braille table " + name + " to " + who + "...");
    // Handled here instead of through onDisplay so that a full display can be told apart: it ends
    // with the same cause as nine taken slots do in install(). Other library errors go to
    // operationFailure.
    try {
        // The call takes a slot, but this display has none to report, so the first one is passed
        // and the result gives "slot" as null.
        chosen.device->receiveBrailleTable(
            std::span<const std::uint8_t, BrailleTable::kCodes>(table_->dots), table_->name,
            ZoDor::BrailleTablesNames::kFirstSlot, table_->searchBackwards);
    } catch (const ZoDor::MaxNumberOfBrailleTablesLoadedException& e) {
        throw ToolFailure(Cause::NoFreeSlot, "tables install: " + who +
                                                 " holds as many braille tables as it can, so " +
                                                 name +
                                                 " was not kept: " + oneLine(e.getMessage()));
    } catch (const ZoDor::KxException& e) {
        throw operationFailure(chosen, kInstall, e);
    }
    context.console.clearStatus();
    // "activated" is false because no activation is sent: the display itself picks the table it
    // shows.
    printResult(context,
                "Braille table " + name + " installed on " + who +
                    " (it keeps its tables by name and chooses the one it shows itself)",
                {{"table", name}, {"slot", nullptr}, {"sent", true}, {"activated", false}});
    return kExitSuccess;
}

int TablesCommand::activate(ToolContext& context, ChosenDevice& chosen) {
    const auto slot = static_cast<std::uint8_t>(slot_);
    // A display that cannot name its slots is refused here, so the activation below is sent only
    // for a slot known to hold a table.
    const ZoDor::BrailleTablesNames names = readNames(chosen, kActivate);
    const std::wstring name = names.nameOf(slot);
    // An in-range slot can still be free. That is treated as a usage failure, and nothing is
    // activated.
    if (name.empty()) {
        throw ToolFailure(Cause::Usage, "tables activate: slot " + std::to_string(slot) + " of " +
                                            displayWords(chosen) +
                                            " holds no table (tables list shows the slots)");
    }
    context.console.status("Activating slot " + std::to_string(slot) + " of " +
                           displayWords(chosen) + "...");
    onDisplay(chosen, kActivate, [&] { chosen.device->activateBrailleTable(slot); });
    context.console.clearStatus();
    printResult(context,
                "Activated the braille table " + deviceText(name) + " in slot " +
                    std::to_string(slot) + " of " + displayWords(chosen),
                {{"table", deviceText(name)}, {"slot", slot}, {"activated", true}});
    return kExitSuccess;
}

}  // namespace kestrix
