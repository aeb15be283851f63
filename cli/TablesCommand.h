#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"

class BrailleTable;

namespace CLI {
class App;
}

namespace kestrix {

struct ChosenDevice;

// kestrix tables ACTION: the braille tables of one display (device choice options after the
// action).
//   list          the nine slots with the names of their tables, and the two used-table
//                 figures of the models that report them
//   install FILE  an .asc or .jbt table (read and checked before a display is looked for)
//                 by the updater's rule (TableSlotChoice.h): a slot that holds a table of
//                 the same name is only activated, else the table goes to the first free
//                 slot and is activated; when no slot is free nothing is sent (exit 1). A
//                 Vellix display keeps its tables by name: the table is sent, and a display
//                 with no room left refuses it (exit 1)
//   activate N    makes the table in slot N (1 to 9) the active one
class TablesCommand final : public Command {
public:
    TablesCommand();
    ~TablesCommand() override;
    TablesCommand(const TablesCommand&) = delete;
    TablesCommand& operator=(const TablesCommand&) = delete;

    std::string_view name() const override { return "tables"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return 0; }
    unsigned actionOptions(std::string_view) const override {
        return kJson | kSimulate | kDeviceChoice;
    }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    using Action = int (TablesCommand::*)(ToolContext&, ChosenDevice&);

    int list(ToolContext& context, ChosenDevice& chosen);
    int install(ToolContext& context, ChosenDevice& chosen);
    int activate(ToolContext& context, ChosenDevice& chosen);
    // install on a display that keeps its tables by name, without slots (Vellix).
    int installByName(ToolContext& context, ChosenDevice& chosen);

    std::vector<std::pair<CLI::App*, Action>> actions_;
    CLI::App* install_ = nullptr;
    std::string file_;
    int slot_ = 0;
    std::unique_ptr<BrailleTable> table_;  // install: read before a display is chosen
};

}  // namespace kestrix
