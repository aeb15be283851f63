#include "cli/CommandTable.h"

#include "cli/FilesCommand.h"
#include "cli/FirmwareCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/PortsCommand.h"
#include "cli/UpdateCommand.h"

namespace kestrix {

std::vector<std::unique_ptr<Command>> makeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<ListCommand>());
    commands.push_back(std::make_unique<InfoCommand>());
    commands.push_back(std::make_unique<PortsCommand>());
    commands.push_back(std::make_unique<FirmwareCommand>());
    commands.push_back(std::make_unique<FilesCommand>());
    commands.push_back(std::make_unique<UpdateCommand>());
    return commands;
}

}  // namespace kestrix
