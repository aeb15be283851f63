/*
 * Converts the library's file and folder entries into plain records and prints these as an aligned
 * table or as a JSON array. listedFiles() does the text conversion and the date check once, so
 * both forms show the same values, in the order of the records.
 */
#include "cli/DeviceFileReport.h"

#include <algorithm>
#include <cstdio>

#include "cli/PrintableText.h"

namespace kestrix {
namespace {

std::optional<std::string> dateOf(const ZoDor::DeviceDateTime& d) {
    // Hour, minute and second are unsigned, so only their upper bounds need a test.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 59) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{d.year},
                  unsigned{d.month}, unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute},
                  unsigned{d.second});
    return std::string(text);
}

std::string hexByte(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The sizes are compared before they are subtracted, as an unsigned difference would wrap round
// for a text wider than `width`. With `right` the fill goes before the text.
std::string padded(const std::string& text, std::size_t width, bool right) {
    // Widths count bytes; names beyond ASCII may then stand a little out of line.
    const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

std::vector<ListedFile> listedFiles(const ZoDor::DeviceFileList& files,
                                    const ZoDor::DeviceFileList& folders) {
    std::vector<ListedFile> listed;
    auto add = [&listed](const ZoDor::DeviceFileEntry& e) {
        listed.push_back({deviceText(e.name()), deviceText(e.fullPath()), e.isFolder(), e.size(),
                          dateOf(e.dateTime()), e.flags()});
    };
    for (const auto& entry : files) {
        add(*entry);
    }
    for (const auto& entry : folders) {
        const std::string name = deviceText(entry->name());
        // Names are compared in their converted form and only against folders, so a file of the
        // same name does not hide one. As `listed` grows in this loop, a folder repeated in
        // `folders` is added once too.
        const bool known = std::any_of(listed.begin(), listed.end(), [&name](const ListedFile& f) {
            return f.folder && f.name == name;
        });
        if (!known) {
            add(*entry);
        }
    }
    return listed;
}

std::string toText(const std::vector<ListedFile>& files) {
    struct Row {
        std::string name, size, date, attributes;
    };
    // The header is an ordinary row, so its words count for the column widths as well.
    std::vector<Row> rows = {{"Name", "Size", "Date", "Attributes"}};
    std::uint64_t bytes = 0;
    std::size_t fileCount = 0;
    for (const ListedFile& f : files) {
        rows.push_back({f.folder ? "/" + f.name : f.name,
                        f.folder ? "folder" : std::to_string(f.size), f.date.value_or("-"),
                        hexByte(f.attributes)});
        if (!f.folder) {
            bytes += f.size;
            ++fileCount;
        }
    }
    std::size_t nameWidth = 0;
    std::size_t sizeWidth = 0;
    std::size_t dateWidth = 0;
    // "Size", "folder" and "1234" give a size width of 6, and "1234" is then printed with two
    // spaces before it.
    for (const Row& r : rows) {
        nameWidth = std::max(nameWidth, r.name.size());
        sizeWidth = std::max(sizeWidth, r.size.size());
        dateWidth = std::max(dateWidth, r.date.size());
    }
    std::string text;
    for (const Row& r : rows) {
        text += padded(r.name, nameWidth, false) + "  " + padded(r.size, sizeWidth, true) + "  " +
                padded(r.date, dateWidth, false) + "  " + r.attributes + "\n";
    }
    text += counted(fileCount, "file", "files") + ", " + counted(bytes, "byte", "bytes");
    // A record is either a file or a folder, so the rest are folders and the subtraction cannot go
    // below zero.
    const std::size_t folderCount = files.size() - fileCount;
    if (folderCount != 0) {
        text += "; " + counted(folderCount, "folder", "folders");
    }
    return text + "\n";
}

nlohmann::json toJson(const std::vector<ListedFile>& files) {
    // An explicit array, so that an empty list prints as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const ListedFile& f : files) {
        nlohmann::json date;
        if (f.date) {
            // Without a date the value stays null. Otherwise the space at index 10 gives way to a
            // T: "2026-01-31 12:05:09" becomes "2026-01-31T12:05:09".
            date = f.date->substr(0, 10) + "T" + f.date->substr(11);
        }
        list.push_back({{"name", f.name},
                        {"path", f.path},
                        {"folder", f.folder},
                        {"size", f.size},
                        {"date", date},
                        {"attributes", f.attributes}});
    }
    return list;
}

}  // namespace kestrix
