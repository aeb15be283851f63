/*
 * Uploads a firmware to one display, from the check of the file to the result line. run gets a
 * verdict for every loader before it looks for a display, then picks the verdict of the loader
 * that the display's model selects. During loadFirmware, control comes back through the report's
 * callbacks and through the stop hook, both of which can cancel the transfer on the device.
 * Afterwards the last step reported, together with the state of the stop signal, decides between
 * success, cancellation and failure, and whether to warn about an incomplete firmware.
 */
#include "cli/FirmwareUpload.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/DisplayOperation.h"
#include "cli/FirmwareUploadReport.h"
#include "cli/FirmwareVerdict.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "cli/UploadStepWords.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

const OperationWords kUpload{"uploading firmware", "firmware upload",
                             ZoDor::StrategyInterface::FirmwareUpload};

constexpr std::string_view kIncompleteWarning =
    "the display may have no complete firmware now: run the upload again before it is used";

// The loaders' faults in one line; once when they are the same.
std::string faultsOf(const std::vector<FirmwareVerdict>& verdicts) {
    const bool same = std::all_of(verdicts.begin(), verdicts.end(), [&](const FirmwareVerdict& v) {
        return v.fault->message == verdicts.front().fault->message;
    });
    if (same) {
        return verdicts.front().fault->message;
    }
    std::string text;
    for (const FirmwareVerdict& v : verdicts) {
        text += (text.empty() ? "" : "; ") + loaderWords(v.loader) + ": " + v.fault->message;
    }
    return text;
}

// The loader must be among the verdicts, since the search result is dereferenced untested. run
// ensures this: its verdicts cover every table row, and its loader was found in the same table.
const FirmwareVerdict& verdictOf(const std::vector<FirmwareVerdict>& verdicts,
                                 FirmwareLoader loader) {
    return *std::find_if(verdicts.begin(), verdicts.end(),
                         [loader](const FirmwareVerdict& v) { return v.loader == loader; });
}

// False before the first step, when nothing has reached the flash.
bool flashTouched(const FirmwareUploadReport& report) {
    return report.lastStep() && stepTouchesFlash(*report.lastStep());
}

std::string during(const FirmwareUploadReport& report, FirmwareLoader loader) {
    const std::optional<ZoDor::UploadStep> step = report.lastStep();
    return step ? " while " + std::string(stepWords(*step, loader)) : " before its first step";
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int FirmwareUpload::run(const std::string& path) {
    Console& console = context_.console;
    StopSignal& stop = context_.stop;
    console.setJsonLines(true);  // step and progress objects, then the result
    requireFirmwareFile(path);
    // The display's model is not known yet, so the firmware is checked for each loader and the
    // matching verdict is picked later.
    std::vector<FirmwareVerdict> verdicts;
    for (const FirmwareLoaderRow& row : firmwareLoaders()) {
        verdicts.push_back(checkFirmware(row.loader, path));
    }
    if (std::none_of(verdicts.begin(), verdicts.end(),
                     [](const FirmwareVerdict& v) { return v.accepted(); })) {
        throw ToolFailure(Cause::InvalidFirmware,
                          "firmware refused, no display was looked for: " + faultsOf(verdicts));
    }
    // A stop during the checks ends the command here, before a display is looked for.
    stop.throwIfRequested();

    ChosenDevice chosen = chooseDevice(context_);
    ZoDor::KestrixDevice& device = *chosen.device;
    // Asks the opened device which family it selected, rather than working it out from the device
    // type as the check command does.
    const std::optional<FirmwareLoader> loader =
        loaderOfFamily(device.getSelectedFamilies()[static_cast<std::size_t>(kUpload.family)]);
    if (!loader) {
        throw notSupported(chosen, kUpload);
    }
    const FirmwareVerdict& verdict = verdictOf(verdicts, *loader);
    // Passing the first test meant that some loader takes the firmware, not that this one does: a
    // file set that suits the EPROM loader can still be refused for a display with the IAP loader.
    if (!verdict.accepted()) {
        throw ToolFailure(Cause::InvalidFirmware,
                          "firmware refused for the " + loaderWords(*loader) + " of " +
                              displayWords(chosen) +
                              ", nothing was sent: " + verdict.fault->message);
    }

    console.note("uploading " + counted(verdict.files.size(), "file", "files") + " to " +
                 displayWords(chosen) + " with the " + loaderWords(*loader));
    // Runs at each report, so a stop requested while the loader was starting is passed on again at
    // its next step or progress report.
    FirmwareUploadReport report(console, *loader, [&stop, &device] {
        if (stop.requested()) {
            device.cancelTransfer();
        }
    });
    // The hook holds references to console and device. The registration is declared after
    // `chosen`, so it is destroyed first when run is left, by return or by exception.
    const StopSignal::Registration cancel = stop.onStop([&console, &device] {
        device.cancelTransfer();
        console.tell(
            "stopping the upload at the loader's next cancel point (Ctrl-C again ends the tool "
            "at once and may leave the display without firmware)");
    });
    // Catches a stop that came while the display was chosen or the hook was set up; from here on a
    // stop goes through cancelTransfer.
    stop.throwIfRequested();

    // Builds the failure instead of throwing it, because two paths need it: a loader that throws
    // on cancel and one that returns normally. It reads the last step when called, so the text
    // names where the upload stood.
    const auto cancelled = [&] {
        return ToolFailure(Cause::Stopped, "firmware upload to " + displayWords(chosen) +
                                               " cancelled" + during(report, *loader) + " (" +
                                               stop.describe() + ")");
    };
    // Unsigned arithmetic keeps the later difference right across one wrap of the counter: from
    // 0xFFFFFF00 to 0x00000100 gives 0x200, 512 ms.
    const std::uint32_t started = ZoDor::currentClock().tickCount();
    try {
        device.loadFirmware(ZoDor::fromUtf8(path), &report);
    } catch (const ZoDor::KxException& e) {
        // The progress line goes first so that the warning and the error do not land on it.
        report.stop();
        if (flashTouched(report)) {
            console.warning(kIncompleteWarning);
        }
        // With a stop requested, the exception is taken as the effect of the cancel: the command
        // ends as Stopped, and the library's own text is kept as a note.
        if (stop.requested()) {
            console.note("the library says: " + oneLine(e.getMessage()));
            throw cancelled();
        }
        throw ToolFailure(Cause::DeviceFailed, "firmware upload to " + displayWords(chosen) +
                                                   " failed" + during(report, *loader) + ": " +
                                                   oneLine(e.getMessage()));
    }
    // The EPROM loader returns normally also when it was cancelled; it starts the new firmware
    // (its last step) only when it was not. A stop that came too late for the loader is told
    // by the tool after the result.
    if (stop.requested() && report.lastStep() != ZoDor::UploadStep::SwitchingToFlashMode) {
        // Also reached when no step was reported at all, since an empty optional differs from
        // every step; the text then says "before its first step".
        report.stop();
        if (flashTouched(report)) {
            console.warning(kIncompleteWarning);
        }
        throw cancelled();
    }
    // Closes the progress line at its full amount before the result is printed.
    report.finish();
    const std::uint32_t elapsedMs = ZoDor::currentClock().tickCount() - started;

    if (console.json()) {
        // One line without indentation, as the step and progress objects before it. Seconds keep
        // their fraction here, 1499 ms being 1.499.
        console.out(nlohmann::json({{"event", "result"},
                                    {"uploaded", true},
                                    {"port", chosen.place.name()},
                                    {"deviceType", device.getDeviceType()},
                                    {"model", ZoDor::toUtf8(device.getDeviceName(nullptr))},
                                    {"loader", loaderRow(*loader).key},
                                    {"files", verdict.files.size()},
                                    {"records", verdict.recordCount},
                                    {"bytes", verdict.totalBytes},
                                    {"seconds", elapsedMs / 1000.0}})
                        .dump() +
                    "\n");
    } else {
        // Adding 500 before the integer division rounds to the nearest second: 1499 ms gives 1 s,
        // 1500 ms gives 2 s.
        console.out("Firmware uploaded to " + displayWords(chosen) + " with the " +
                    loaderWords(*loader) + ": " + counted(verdict.files.size(), "file", "files") +
                    ", " + counted(verdict.recordCount, "record", "records") + ", " +
                    counted(verdict.totalBytes, "byte", "bytes") + " in " +
                    std::to_string((elapsedMs + 500) / 1000) + " s\n");
    }
    return kExitSuccess;
}

}  // namespace kestrix
