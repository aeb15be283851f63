#pragma once

#include "cli/Command.h"

namespace CLI {
class App;
}

namespace kestrix {

// Adds -v/--verbose and the common options in `which` (Command::kJson, ...) to `command`,
// filling `options`. Option values are checked for their form here, so that a bad one is a
// one-line usage error before anything runs.
void addCommonOptions(CLI::App& command, CommonOptions& options, unsigned which);

}  // namespace kestrix
