#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/Command.h"
#include "cli/DisplayOperation.h"

namespace kestrix {

// The result of a command on standard output: `text` (whole lines, a line end is added), or
// `json` pretty-printed with --json.
void printResult(ToolContext& context, const std::string& text, const nlohmann::json& json);

// The words of a maintenance operation for its failure lines.
inline OperationWords maintenanceWords(std::string doing, std::string command) {
    return {std::move(doing), std::move(command), ZoDor::StrategyInterface::Maintenance};
}

}  // namespace kestrix
