#pragma once

#include <memory>
#include <vector>

#include "cli/Command.h"

namespace kestrix {

// Every command of the tool, in the order the help text lists them.
std::vector<std::unique_ptr<Command>> makeCommands();

}  // namespace kestrix
