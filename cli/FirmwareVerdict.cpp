/*
 * Checks a firmware file for one loader and renders the outcome. checkFirmware copies the
 * library's report into a FirmwareVerdict, with texts in UTF-8, and turns a library exception into
 * a fault, so callers handle both in the same way. toJson and toText then work from the verdict
 * alone and do not read the files again. requireFirmwareFile is meant to run first, so that a
 * wrong path is told as such and not as a refused firmware.
 */
#include "cli/FirmwareVerdict.h"

#include <filesystem>
#include <system_error>

#include "cli/PrintableText.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/firmware/FirmwareCheck.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

// Every value other than Eprom goes to the IAP check, so a third loader would need its own branch
// here.
ZoDor::FirmwareCheck::Report runCheck(FirmwareLoader loader, std::wstring_view path) {
    return loader == FirmwareLoader::Eprom ? ZoDor::FirmwareCheck::checkEpromSet(path)
                                           : ZoDor::FirmwareCheck::checkIapFile(path);
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void requireFirmwareFile(const std::string& path) {
    std::error_code error;
    // The folder test comes first to give its own advice. An error while testing counts as "not a
    // folder" and leaves the decision to the search below.
    if (std::filesystem::is_directory(path, error)) {
        throw ToolFailure(Cause::Usage, path +
                                            " is a folder; give the firmware's first file "
                                            "(NAME.H00 or NAME.hex)");
    }
    if (!ZoDor::FirmwareFileSet::find(ZoDor::fromUtf8(path))) {
        throw ToolFailure(Cause::NotFound, "there is no firmware file " + path);
    }
}

// The verdict is accepted exactly when fault stays empty.
FirmwareVerdict checkFirmware(FirmwareLoader loader, const std::string& path) {
    FirmwareVerdict verdict;
    verdict.loader = loader;
    const std::wstring widePath = ZoDor::fromUtf8(path);
    try {
        const ZoDor::FirmwareCheck::Report report = runCheck(loader, widePath);
        // Files are copied whether or not there is a fault, so a refused firmware can still list
        // those that the report holds.
        for (const ZoDor::FirmwareFile& file : report.files) {
            verdict.files.push_back(
                {ZoDor::toUtf8(file.path), file.data.size(), file.records.size()});
        }
        verdict.totalBytes = report.totalSize;
        verdict.recordCount = report.recordCount;
        if (report.fault) {
            // oneLine is applied to each text because the messages end up in single-line output.
            verdict.fault = FirmwareVerdict::Fault{oneLine(report.fault->file), report.fault->line,
                                                   oneLine(report.fault->reason),
                                                   oneLine(report.fault->describe())};
        }
    } catch (const ZoDor::KxException& e) {
        const std::string message = oneLine(e.getMessage());
        verdict.fault = FirmwareVerdict::Fault{oneLine(widePath), 0, message, message};
    }
    return verdict;
}

nlohmann::json toJson(const FirmwareVerdict& v) {
    // Made an array from the start, so that a verdict without files gives [] and not null.
    nlohmann::json files = nlohmann::json::array();
    for (const FirmwareVerdict::File& f : v.files) {
        files.push_back({{"path", deviceText(ZoDor::fromUtf8(f.path))},
                         {"bytes", f.bytes},
                         {"records", f.records}});
    }
    // A default json value is null, which is what an accepted firmware shows under "fault".
    nlohmann::json fault;
    if (v.fault) {
        fault = {{"file", v.fault->file},
                 {"line", v.fault->line},
                 {"reason", v.fault->reason},
                 {"message", v.fault->message}};
    }
    return {{"loader", loaderRow(v.loader).key}, {"accepted", v.accepted()},   {"files", files},
            {"recordCount", v.recordCount},      {"totalBytes", v.totalBytes}, {"fault", fault}};
}

std::string toText(const FirmwareVerdict& v) {
    std::string text = loaderWords(v.loader) + ": ";
    text += v.accepted() ? "accepted\n" : "refused: " + v.fault->message + "\n";
    for (const FirmwareVerdict::File& f : v.files) {
        // Paths are stored as UTF-8 and widened again here, because deviceText is given wide text.
        text += "  " + deviceText(ZoDor::fromUtf8(f.path)) + ": " +
                counted(f.bytes, "byte", "bytes") + ", " + counted(f.records, "record", "records") +
                "\n";
    }
    // Left out when no file was read, so an unreadable firmware shows just its refusal. With one
    // file of 2 records and 90 bytes it reads "1 file, 2 records, 90 bytes".
    if (!v.files.empty()) {
        text += "  " + counted(v.files.size(), "file", "files") + ", " +
                counted(v.recordCount, "record", "records") + ", " +
                counted(v.totalBytes, "byte", "bytes") + "\n";
    }
    return text;
}

}  // namespace kestrix
