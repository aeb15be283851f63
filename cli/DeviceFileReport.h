#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/transfer/DeviceFileEntry.h"

namespace kestrix {

// One entry of a display's file list as the tool prints it; texts escaped (PrintableText.h).
struct ListedFile {
    std::string name;  // within its folder
    std::string path;  // as the library names it (its folder and the name)
    bool folder = false;
    std::uint64_t size = 0;
    std::optional<std::string> date;  // "2026-01-31 12:05:09"; none for a date no calendar has
    std::uint32_t attributes = 0;
};

// The entries of a file list followed by the folders of a folder list that the file list did
// not name (a DiRevAz file list names the folders too; a folder list, where the display has
// one, names every folder).
std::vector<ListedFile> listedFiles(const ZoDor::DeviceFileList& files,
                                    const ZoDor::DeviceFileList& folders);

// A header line, one line per entry (folders as "/NAME", "folder" for their size, "-" for a
// missing date, the attribute byte in hexadecimal) and a summary line ("2 files, 1234 bytes;
// 1 folder").
std::string toText(const std::vector<ListedFile>& files);
// {"name", "path", "folder", "size", "date" (ISO 8601 or null), "attributes"} each.
nlohmann::json toJson(const std::vector<ListedFile>& files);

}  // namespace kestrix
