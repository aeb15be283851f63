/*
 * Sends one local file to the display and reports how it went. The local path is checked by a
 * separate static step that needs no display, so a caller can refuse a bad path early. The run
 * itself settles the name, registers the stop hook and then blocks in the library's receiveFile,
 * named from the display's side. Afterwards it tells a cancel that raised an exception from one
 * that the library passed over in silence.
 */
#include "cli/FileUpload.h"

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/DisplayOperation.h"
#include "cli/FileTransferReport.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

const OperationWords kPut{"sending files to the display", "files put"};

// A Vellix file header carries eight characters of the name.
constexpr std::size_t kVellixNameChars = 8;

}  // namespace

void FileUpload::requireLocalFile(const std::string& local) {
    std::error_code error;
    // The error_code form does not throw. A path whose status cannot be determined counts as not
    // existing in the next test, and symbolic links are followed, so a dangling link is reported
    // as not found too.
    const fs::file_status status = fs::status(local, error);
    if (!fs::exists(status)) {
        throw ToolFailure(Cause::NotFound, "there is no file " + local);
    }
    // Folders, devices and pipes end here.
    if (!fs::is_regular_file(status)) {
        throw ToolFailure(Cause::Usage, local + " is not a file that can be sent");
    }
    if (::access(local.c_str(), R_OK) != 0) {
        throw ToolFailure(Cause::PermissionDenied, local + " may not be read by this user");
    }
}

int FileUpload::run(const std::string& local, std::string deviceName,
                    const UploadOptions& options) {
    Console& console = context_.console;
    StopSignal& stop = context_.stop;
    ZoDor::KestrixDevice& device = *chosen_.device;
    // With no name given, "/tmp/MSG.KSF" is sent as "MSG.KSF".
    if (deviceName.empty()) {
        deviceName = fs::path(local).filename().string();
    }
    const std::wstring name = ZoDor::fromUtf8(deviceName);
    const std::string shownName = deviceText(name);
    // The length is counted on the wide string, not on UTF-8 bytes, so an accented letter is not
    // counted as two. "LONGNAME.KSF" has 12 characters and is announced as "LONGNAME"; the full
    // name is still what receiveFile gets.
    if (device.isVellixFamily() && name.size() > kVellixNameChars) {
        console.warning(displayWords(chosen_) + " keeps " + std::to_string(kVellixNameChars) +
                        " characters of a name: " + shownName + " is stored as " +
                        deviceText(name.substr(0, kVellixNameChars)));
    }
    std::error_code error;
    const std::uint64_t size = fs::file_size(local, error);

    FileTransferReport report(console, "sending " + shownName, {{"name", shownName}},
                              [&stop, &device] {
                                  if (stop.requested()) {
                                      device.cancelTransfer();
                                  }
                              });
    const StopSignal::Registration cancel = stop.onStop([&console, &device] {
        device.cancelTransfer();
        console.tell("stopping the upload at the next block");
    });
    // Comes after the hook is registered, so a stop made during the preparation above ends the
    // command before any block is sent.
    stop.throwIfRequested();

    const auto cancelled = [&] {
        return ToolFailure(Cause::Stopped, "upload of " + local + " to " + displayWords(chosen_) +
                                               " cancelled (" + stop.describe() + ")");
    };
    try {
        device.receiveFile(ZoDor::fromUtf8(local), name, options.tableNumber, options.attribute,
                           &report);
    } catch (const ZoDor::KxException& e) {
        report.stop();
        // With a stop requested, the exception is reported as the cancel and the library's words
        // become a note; otherwise it is a failure of the operation.
        if (stop.requested()) {
            console.note("the library says: " + oneLine(e.getMessage()));
            throw cancelled();
        }
        throw operationFailure(chosen_, kPut, e);
    }
    if (stop.requested()) {
        // A cancel before the first block ends the upload without a word to the display, one
        // after the last block comes too late: either way the library returns normally.
        report.stop();
        throw ToolFailure(Cause::Stopped, "upload of " + local + " to " + displayWords(chosen_) +
                                              " stopped at its start or its end (" +
                                              stop.describe() +
                                              "): kestrix files list shows whether the display "
                                              "kept it");
    }
    // Reached only when no stop was requested. An empty file gives 0 here, which ends the line
    // without a last update.
    report.finish(size);

    if (console.json()) {
        console.out(
            nlohmann::json(
                {{"event", "result"}, {"local", local}, {"name", shownName}, {"bytes", size}})
                .dump() +
            "\n");
    } else {
        console.out("Sent " + local + " (" + std::to_string(size) +
                    (size == 1 ? " byte" : " bytes") + ") to " + displayWords(chosen_) + " as " +
                    shownName + "\n");
    }
    return kExitSuccess;
}

}  // namespace kestrix
