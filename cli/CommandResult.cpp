/*
 * Prints a command's result through the console, choosing between its two forms by the console's
 * json setting.
 */
#include "cli/CommandResult.h"

#include "cli/Console.h"

namespace kestrix {

void printResult(ToolContext& context, const std::string& text, const nlohmann::json& json) {
    context.console.out(context.console.json() ? json.dump(2) + "\n" : text + "\n");
}

}  // namespace kestrix
