#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/FirmwareLoaders.h"

namespace kestrix {

// What one loader makes of a firmware, found without a device: the files it would send, their
// sizes and records, and the first fault (the same check the library makes before the first
// byte that changes a display).
struct FirmwareVerdict {
    struct File {
        std::string path;
        std::uint64_t bytes = 0;
        std::size_t records = 0;
    };
    struct Fault {
        std::string file;
        std::size_t line = 0;  // 0: the fault is the file's as a whole
        std::string reason;
        std::string message;  // the whole text, as the library throws it
    };

    FirmwareLoader loader = FirmwareLoader::Eprom;
    std::vector<File> files;
    std::uint64_t totalBytes = 0;
    std::size_t recordCount = 0;
    std::optional<Fault> fault;

    bool accepted() const { return !fault.has_value(); }
};

// Throws the tool's failure when `path` (UTF-8) names no firmware file: NotFound when there is
// no such file, Usage for a folder.
void requireFirmwareFile(const std::string& path);

// Reads and checks the firmware chosen by `path` (UTF-8) as `loader` would send it. A file
// that cannot be read is the fault, with the library's text.
FirmwareVerdict checkFirmware(FirmwareLoader loader, const std::string& path);

// {"loader": "eprom", "accepted": true, "files": [...], "recordCount", "totalBytes",
// "fault": null | {"file", "line", "reason", "message"}}
nlohmann::json toJson(const FirmwareVerdict& verdict);

// "EPROM loader: accepted" or "...: refused: <message>", then a line per file and a summary,
// each indented by two blanks.
std::string toText(const FirmwareVerdict& verdict);

}  // namespace kestrix
