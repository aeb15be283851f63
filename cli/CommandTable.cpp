/*
 * Builds the tool's commands, one heap object of each class, in one vector of base pointers. The
 * vector is the sole owner, so the caller decides how long the commands live, and their order is
 * simply the order in which they are added.
 */
#include "cli/CommandTable.h"

#include "cli/BatteryCommand.h"
#include "cli/ClockCommand.h"
#include "cli/FilesCommand.h"
#include "cli/FirmwareCommand.h"
#include "cli/FlashDeleteCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/MonitorCommand.h"
#include "cli/PinCommand.h"
#include "cli/PortsCommand.h"
#include "cli/ResetCommand.h"
#include "cli/TablesCommand.h"
#include "cli/UpdateCommand.h"

namespace kestrix {

std::vector<std::unique_ptr<Command>> makeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    // The place of a line among these is the command's place in the vector. Elements are moved in
    // one by one, as a braced list would have to copy unique_ptrs.
    commands.push_back(std::make_unique<ListCommand>());
    commands.push_back(std::make_unique<InfoCommand>());
    commands.push_back(std::make_unique<PortsCommand>());
    commands.push_back(std::make_unique<FirmwareCommand>());
    commands.push_back(std::make_unique<FilesCommand>());
    commands.push_back(std::make_unique<UpdateCommand>());
    commands.push_back(std::make_unique<TablesCommand>());
    commands.push_back(std::make_unique<ClockCommand>());
    commands.push_back(std::make_unique<BatteryCommand>());
    commands.push_back(std::make_unique<PinCommand>());
    commands.push_back(std::make_unique<ResetCommand>());
    commands.push_back(std::make_unique<FlashDeleteCommand>());
    commands.push_back(std::make_unique<MonitorCommand>());
    return commands;
}

}  // namespace kestrix
