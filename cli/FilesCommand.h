#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/FileUpload.h"
#include "cli/LocalDownload.h"

namespace CLI {
class App;
}

namespace kestrix {

struct ChosenDevice;

// kestrix files ACTION: the files on one display (device choice options after the action).
//   list                the files (and, on the DiRevAz models, the folders) of the current
//                       folder: name, size, date, attribute byte
//   get NAME [LOCAL]    a file from the display (FileDownload.h); without LOCAL, into the
//                       current folder under NAME, which then may hold no path; never over an
//                       existing local file without --force
//   put LOCAL [NAME]    a file onto the display (FileUpload.h)
//   rm NAME, mv OLD NEW delete and rename a file on the display
//   mkdir PATH          make a folder with any missing parents (DiRevAz models)
//   df                  the free space
// --dir PATH changes to that folder on the display first (DiRevAz models). An operation the
// display's file transfer family does not have ends with one line naming it and the model
// (exit 1).
class FilesCommand final : public Command {
public:
    std::string_view name() const override { return "files"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return 0; }
    unsigned actionOptions(std::string_view) const override {
        return kJson | kSimulate | kDeviceChoice;
    }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    using Action = int (FilesCommand::*)(ToolContext&, ChosenDevice&);

    CLI::App* addAction(CLI::App& command, const char* name, const char* summary,
                        const char* details, Action action, bool folderOption);
    int list(ToolContext& context, ChosenDevice& chosen);
    int get(ToolContext& context, ChosenDevice& chosen);
    int put(ToolContext& context, ChosenDevice& chosen);
    int remove(ToolContext& context, ChosenDevice& chosen);
    int move(ToolContext& context, ChosenDevice& chosen);
    int makeFolder(ToolContext& context, ChosenDevice& chosen);
    int diskSpace(ToolContext& context, ChosenDevice& chosen);
    // A line for standard output, or `json` pretty-printed with --json.
    static void result(ToolContext& context, const std::string& line, const nlohmann::json& json);

    std::vector<std::pair<CLI::App*, Action>> actions_;
    CLI::App* get_ = nullptr;
    CLI::App* put_ = nullptr;
    std::string dir_;
    std::string first_;   // NAME, LOCAL (put), OLD, PATH
    std::string second_;  // LOCAL (get), NAME (put), NEW
    bool force_ = false;
    UploadOptions upload_;
    int attribute_ = 1;
    std::unique_ptr<LocalDownload> target_;  // get: made before a display is chosen
};

}  // namespace kestrix
