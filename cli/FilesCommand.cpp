/*
 * Defines the subcommands for the files on a display and runs the one that was parsed. Defining
 * stores each subcommand with a pointer to its handler; running looks for the parsed entry, makes
 * the local checks, chooses the display, changes folder if asked and then calls the handler. The
 * handlers share the same few option fields, which works because at most one subcommand is
 * accepted per call. Get and put hand over to their own classes, while the others make their
 * device calls through onDisplay and print one result.
 */
#include "cli/FilesCommand.h"

#include <CLI/CLI.hpp>

#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceFileReport.h"
#include "cli/DisplayOperation.h"
#include "cli/FileDownload.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Text.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"

namespace kestrix {
namespace {

// One pair of words per kind of device call made here, passed to onDisplay with the call. Get and
// put have their own pairs beside their code.
const OperationWords kChangeFolder{"changing folders", "files --dir"};
const OperationWords kList{"listing files", "files list"};
const OperationWords kRemove{"deleting files", "files rm"};
const OperationWords kMove{"renaming files", "files mv"};
const OperationWords kMakeFolder{"making folders", "files mkdir"};
const OperationWords kDiskSpace{"reading the free space", "files df"};

constexpr int kLargestTableNumber = 9;
constexpr int kLargestAttribute = 255;

// For messages and JSON only: the device calls convert the raw argument themselves, so what is
// made printable here never reaches the display as a name.
std::string shown(const std::string& utf8) { return deviceText(ZoDor::fromUtf8(utf8)); }

}  // namespace

std::string_view FilesCommand::summary() const {
    return "The files on one display: list, get, put, rm, mv, mkdir, df.";
}

// Ties a subcommand to its handler. The details must be a string, not null, because the first
// character is read; an empty one leaves the footer unset.
CLI::App* FilesCommand::addAction(CLI::App& command, const char* name, const char* summary,
                                  const char* details, Action action, bool folderOption) {
    CLI::App* app = command.add_subcommand(name, summary);
    if (details[0] != '\0') {
        app->footer(details);
    }
    if (folderOption) {
        // Each subcommand that has this option writes to the same dir_, which stays empty when the
        // option is not given.
        app->add_option("--dir", dir_,
                        "Change to this folder on the display first (DiRevAz models): absolute, "
                        "or relative to the display's current folder.")
            ->type_name("PATH");
    }
    // The pointer is not owned here: the parent command keeps its subcommands, so it must still
    // exist when run() goes through this list.
    actions_.emplace_back(app, action);
    return app;
}

void FilesCommand::define(CLI::App& command) {
    // Zero is allowed so that run() can answer a missing action with its own message. The upper
    // limit of one is what lets the subcommands share first_, second_ and dir_.
    command.require_subcommand(0, 1);
    // The existing footer is read before the new one is set, so the text here goes in front of it
    // and does not replace it.
    command.footer(
        "The display is chosen by the options after the action (kestrix files get --help). An "
        "operation the display's file transfer does not have ends with a line that names it "
        "and the model (exit 1).\n\n" +
        command.get_footer());
    addAction(command, "list", "List the files of the display's current folder.",
              "One line per file: name, size, date and attribute byte; on the DiRevAz models "
              "also the folders, as /NAME. A last line counts files, bytes and folders.",
              &FilesCommand::list, true);

    get_ = addAction(command, "get", "Copy a file from the display.",
                     "LOCAL is a file, or a folder to put the file in; without it the file goes "
                     "into the current folder under its name on the display, which may then "
                     "hold no '..', '/' or '\\'. An existing local file is kept unless --force "
                     "is given. A download that fails or that Ctrl-C cancels leaves no local "
                     "file.",
                     &FilesCommand::get, true);
    get_->add_option("NAME", first_, "The file's name on the display.")->required();
    get_->add_option("LOCAL", second_, "Where to put it.");
    get_->add_flag("--force", force_, "Replace an existing local file.");

    put_ = addAction(command, "put", "Copy a local file onto the display.",
                     "NAME defaults to LOCAL's file name (a Vellix display keeps 8 characters of "
                     "it). Ctrl-C cancels at the next block.",
                     &FilesCommand::put, true);
    put_->add_option("LOCAL", first_, "The local file.")->required();
    // When left out, second_ stays empty, and FileUpload then takes the local file's name.
    put_->add_option("NAME", second_, "Its name on the display.");
    put_->add_option("--table", upload_.tableNumber,
                     "Vellix displays: the braille table (0 to 9) the file is shown with "
                     "(default 0).")
        ->type_name("N")
        ->check(CLI::Range(0, kLargestTableNumber));
    // Parsed as an int and narrowed to a byte in put(). The range check is what keeps that cast
    // lossless: 255 passes unchanged, while 256 is refused during parsing.
    put_->add_option("--attribute", attribute_,
                     "The attribute byte sent with the file (default 1, as the updater sends "
                     "system files).")
        ->type_name("N")
        ->check(CLI::Range(0, kLargestAttribute));

    CLI::App* rm =
        addAction(command, "rm", "Delete a file on the display.", "", &FilesCommand::remove, true);
    rm->add_option("NAME", first_, "The file's name on the display.")->required();

    CLI::App* mv =
        addAction(command, "mv", "Rename a file on the display.", "", &FilesCommand::move, true);
    mv->add_option("OLD", first_, "Its name now.")->required();
    mv->add_option("NEW", second_, "Its new name.")->required();

    CLI::App* mkdir = addAction(command, "mkdir", "Make a folder on the display.",
                                "Missing parents are made too; the display ends in the folder "
                                "(DiRevAz models).",
                                &FilesCommand::makeFolder, true);
    mkdir->add_option("PATH", first_, "The folder: absolute (/KXSYS/LANGUAGE) or relative.")
        ->required();

    // Has no --dir, so dir_ stays empty and run() skips the folder change.
    addAction(command, "df", "Tell the display's free space.", "", &FilesCommand::diskSpace, false);
}

int FilesCommand::run(ToolContext& context) {
    // Ends at the first parsed subcommand, because the body returns the handler's exit code.
    for (const auto& [app, action] : actions_) {
        if (!app->parsed()) {
            continue;
        }
        if (app == get_ || app == put_) {
            context.console.setJsonLines(true);  // progress objects, then the result
        }
        // What can be refused without a display is refused before one is looked for.
        if (app == get_) {
            // get() dereferences target_ without a test, so it has to be made on this path before
            // the handler is called.
            target_ = std::make_unique<LocalDownload>(first_, second_, force_);
        } else if (app == put_) {
            FileUpload::requireLocalFile(first_);
        }
        // Lives on this stack frame until the handler returns; FileDownload and FileUpload keep
        // only references to it.
        ChosenDevice chosen = chooseDevice(context);
        // Done on the same chosen device that the handler uses, and before it, so that a listing
        // or a relative name applies to the new folder.
        if (!dir_.empty()) {
            onDisplay(chosen, kChangeFolder,
                      [&] { chosen.device->changeDirectory(ZoDor::fromUtf8(dir_)); });
            context.console.note("changed to the folder " + shown(dir_) + " on " +
                                 displayWords(chosen));
        }
        // Choosing a display and changing folder can take a while; a stop made in that time ends
        // the command before the action touches a file.
        context.stop.throwIfRequested();
        return (this->*action)(context, chosen);
    }
    // Reached when no subcommand was given, which the parser lets through.
    throw ToolFailure(Cause::Usage,
                      "files needs an action: list, get, put, rm, mv, mkdir or df (kestrix files "
                      "--help)");
}

void FilesCommand::result(ToolContext& context, const std::string& line,
                          const nlohmann::json& json) {
    context.console.out(context.console.json() ? json.dump(2) + "\n" : line + "\n");
}

int FilesCommand::list(ToolContext& context, ChosenDevice& chosen) {
    ZoDor::KestrixDevice& device = *chosen.device;
    ZoDor::DeviceFileList files;
    ZoDor::DeviceFileList folders;
    context.console.status("Reading the file list of " + displayWords(chosen) + "...");
    onDisplay(chosen, kList, [&] { device.sendFileList(&files); });
    // Only asked of displays that offer the service. For the others the folder list stays empty
    // and the listing shows files alone, where an unconditional request would turn a working
    // listing into an error.
    if (device.isServiceSupported(ZoDor::file_service::kFolderList)) {
        onDisplay(chosen, kList, [&] { device.sendFolderList(&folders); });
    }
    context.console.clearStatus();
    const std::vector<ListedFile> listed = listedFiles(files, folders);
    if (context.console.json()) {
        // The folder is null in the JSON when --dir was not given, since the display is not asked
        // which folder is current.
        context.console.out(nlohmann::json({{"folder", dir_.empty() ? nlohmann::json()
                                                                    : nlohmann::json(shown(dir_))},
                                            {"files", toJson(listed)}})
                                .dump(2) +
                            "\n");
    } else {
        context.console.out(toText(listed));
    }
    return kExitSuccess;
}

int FilesCommand::get(ToolContext& context, ChosenDevice& chosen) {
    return FileDownload(context, chosen).run(first_, *target_);
}

int FilesCommand::put(ToolContext& context, ChosenDevice& chosen) {
    // Must come before the upload, as upload_ otherwise still holds its default attribute and not
    // the parsed one.
    upload_.attribute = static_cast<std::uint8_t>(attribute_);
    return FileUpload(context, chosen).run(first_, second_, upload_);
}

int FilesCommand::remove(ToolContext& context, ChosenDevice& chosen) {
    onDisplay(chosen, kRemove, [&] { chosen.device->deleteFile(ZoDor::fromUtf8(first_)); });
    result(context, "Deleted " + shown(first_) + " on " + displayWords(chosen),
           {{"deleted", shown(first_)}});
    return kExitSuccess;
}

int FilesCommand::move(ToolContext& context, ChosenDevice& chosen) {
    // The old name comes first, then the new one. Neither is looked up beforehand, so a missing or
    // already used name is left to the device call.
    onDisplay(chosen, kMove, [&] {
        chosen.device->renameFile(ZoDor::fromUtf8(first_), ZoDor::fromUtf8(second_));
    });
    // The doubled braces build nested objects: renaming A to B gives {"renamed": {"from": "A",
    // "to": "B"}}.
    result(context,
           "Renamed " + shown(first_) + " to " + shown(second_) + " on " + displayWords(chosen),
           {{"renamed", {{"from", shown(first_)}, {"to", shown(second_)}}}});
    return kExitSuccess;
}

int FilesCommand::makeFolder(ToolContext& context, ChosenDevice& chosen) {
    // The parser's required() asks for an argument, not for text in it, so an explicitly empty
    // path is caught here before makePath is called.
    if (first_.empty()) {
        throw ToolFailure(Cause::Usage, "files mkdir: the folder's path is empty");
    }
    onDisplay(chosen, kMakeFolder, [&] { chosen.device->makePath(ZoDor::fromUtf8(first_)); });
    result(context, "Folder " + shown(first_) + " is there on " + displayWords(chosen),
           {{"folder", shown(first_)}});
    return kExitSuccess;
}

int FilesCommand::diskSpace(ToolContext& context, ChosenDevice& chosen) {
    std::uint64_t firstValue = 0;
    std::uint64_t freeBytes = 0;
    // Both values come back through reference parameters, in the order the display gives them, so
    // swapping the arguments would compile and report the wrong figure as free space.
    onDisplay(chosen, kDiskSpace, [&] { chosen.device->sendDiskSpace(firstValue, freeBytes); });
    result(context,
           "Free space: " + std::to_string(freeBytes) +
               " bytes\nFirst value: " + std::to_string(firstValue) +
               " (the figure the display gives before the free "
               "space; its meaning is the model's)",
           {{"freeBytes", freeBytes}, {"firstValue", firstValue}});
    return kExitSuccess;
}

}  // namespace kestrix
