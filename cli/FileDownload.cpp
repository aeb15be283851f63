/*
 * Fetches one file from the display into a local staging file and puts it in its final place only
 * once the transfer has ended with a file and no stop was requested. The size is looked up first,
 * then the progress report and the stop hooks are set up, and only then does the blocking transfer
 * start. Each failure path after that start ends the progress line and discards the staged data
 * before it throws, so place() is reached only by a complete run.
 */
#include "cli/FileDownload.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/DisplayOperation.h"
#include "cli/FileTransferReport.h"
#include "cli/LocalDownload.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

const OperationWords kGet{"fetching files from the display", "files get"};

// The size the display's list gives for `name`; none when it cannot tell.
std::optional<std::uint64_t> listedSize(ZoDor::KestrixDevice& device, std::wstring_view name) {
    ZoDor::DeviceFileList files;
    try {
        device.sendFileList(&files);
    } catch (const ZoDor::KxException&) {
        return std::nullopt;  // the download itself says what is wrong
    }
    for (const auto& entry : files) {
        // Folders are passed over, so one with the same name cannot supply a size. The name may be
        // given bare or as a full path, and the first match wins.
        if (!entry->isFolder() && (entry->name() == name || entry->fullPath() == name)) {
            return entry->size();
        }
    }
    return std::nullopt;
}

}  // namespace

int FileDownload::run(const std::string& deviceName, LocalDownload& target) {
    Console& console = context_.console;
    StopSignal& stop = context_.stop;
    ZoDor::KestrixDevice& device = *chosen_.device;
    const std::wstring name = ZoDor::fromUtf8(deviceName);
    const std::string shownName = deviceText(name);

    const std::optional<std::uint64_t> size = listedSize(device, name);
    if (!size) {
        console.note("the display's list does not give the size of " + shownName);
    }
    // Reading the list talks to the display and can take time, so a stop made meanwhile ends the
    // command here.
    stop.throwIfRequested();

    FileTransferReport report(console, "receiving " + shownName, {{"name", shownName}},
                              [&stop, &device] {
                                  if (stop.requested()) {
                                      device.cancelTransfer();
                                  }
                              });
    const StopSignal::Registration cancel = stop.onStop([&console, &device] {
        device.cancelTransfer();
        console.tell("stopping the download at the next block");
    });
    const StopSignal::Registration cleanUp = stop.onForcedExit([&target] { target.discard(); });
    // Checked again with both hooks registered: a stop that came after the check above must not
    // let the transfer begin.
    stop.throwIfRequested();

    const auto cancelled = [&] {
        return ToolFailure(Cause::Stopped,
                           "download of " + shownName + " from " + displayWords(chosen_) +
                               " cancelled, nothing was kept (" + stop.describe() + ")");
    };
    try {
        // An unlisted size goes in as 0, the same value as for a file listed as empty.
        device.sendFile(name, ZoDor::fromUtf8(target.stagingPath()), size.value_or(0), &report);
    } catch (const ZoDor::KxException& e) {
        report.stop();
        target.discard();
        // Once a stop is requested, an exception counts as its outcome whatever the library
        // reports; its text is kept as a note.
        if (stop.requested()) {
            console.note("the library says: " + oneLine(e.getMessage()));
            throw cancelled();
        }
        throw operationFailure(chosen_, kGet, e);
    }
    // A normal return does not prove success: a stop may have been requested, or nothing may have
    // been staged. The stop is the reason given when both hold.
    if (stop.requested() || !target.staged()) {
        report.stop();
        target.discard();
        if (stop.requested()) {
            throw cancelled();
        }
        throw ToolFailure(Cause::DeviceFailed, "files get: " + displayWords(chosen_) +
                                                   " ended the transfer without a file");
    }
    // Taken from the staged file before place() is called, so the result shows what arrived and
    // not what the list promised.
    const std::uint64_t bytes = target.stagedBytes();
    report.finish(bytes);
    target.place();

    if (console.json()) {
        console.out(nlohmann::json({{"event", "result"},
                                    {"name", shownName},
                                    {"local", target.finalPath()},
                                    {"bytes", bytes}})
                        .dump() +
                    "\n");
    } else {
        console.out("Received " + shownName + " (" + std::to_string(bytes) +
                    (bytes == 1 ? " byte" : " bytes") + ") from " + displayWords(chosen_) + " as " +
                    target.finalPath() + "\n");
    }
    return kExitSuccess;
}

}  // namespace kestrix
