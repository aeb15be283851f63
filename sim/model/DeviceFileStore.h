#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kxsim {

// A date and time as the display's file system keeps it.
struct FileDate {
    std::uint16_t year = 2026;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    friend bool operator==(const FileDate&, const FileDate&) = default;
};

// One file on the display.
struct StoredFile {
    std::vector<std::uint8_t> content;
    FileDate date;
    std::uint8_t attribute = 0;  // the upload header's attribute byte
    int tableNumber = 0;         // Vellix: the braille table the file is shown with
    // Vellix: the marker index sent after the file, its end byte included.
    std::vector<std::uint8_t> markerIndex;
};

// The files the PC stored on the display, as the display's own firmware sees them: a tree of
// folders under "/" with a current folder, and a capacity. The file protocols fill it; the
// display's firmware reads from it (a secondary processor is programmed from a stored file).
// Names are one char per byte, as they travel on the wire; "/" separates folders, "." and
// ".." have their usual meaning (".." of "/" is "/"), and a name that does not begin with "/"
// is taken relative to the current folder. Families without folders stay in "/".
//
// A value type; the display's lock guards it.
class DeviceFileStore {
public:
    static constexpr std::uint64_t kDefaultCapacity = 8ULL * 1024 * 1024;

    enum class Result {
        Done,
        NotFound,  // no such file (or folder)
        Exists,    // the name is taken
        NoFolder,  // the folder it would go into does not exist
        Invalid,   // an empty name, or the name of a folder where a file is meant
        NoSpace,   // it does not fit the free space
    };

    struct Entry {
        std::string name;  // within its folder
        bool folder = false;
        const StoredFile* file = nullptr;  // null for folders
    };

    // Stores `content` as `name` (relative to the current folder), dated 2026-01-01,
    // replacing a file of that name, whatever space it takes. A name that cannot be stored
    // (a missing folder, a folder's name) is ignored.
    void put(std::string_view name, std::vector<std::uint8_t> content);
    // The content of `name` (relative to the current folder), or null when there is no such
    // file.
    const std::vector<std::uint8_t>* find(std::string_view name) const;

    // Stores `file` as `name`, replacing a file of that name; NoSpace when the content does
    // not fit the free space left beside the file it replaces, Invalid for a name that ends
    // in "/" or names a folder.
    Result store(std::string_view name, StoredFile file);
    const StoredFile* file(std::string_view name) const;
    Result remove(std::string_view name);
    // A file to a new name (not over an existing one).
    Result rename(std::string_view from, std::string_view to);
    Result makeDirectory(std::string_view path);
    Result changeDirectory(std::string_view path);
    bool isDirectory(std::string_view path) const;
    // The current folder, absolute.
    const std::string& currentDirectory() const { return current_; }

    // The folders and files of the current folder (folders first, each by name).
    std::vector<Entry> list(bool files, bool folders) const;

    // `name` as an absolute path; nothing for an empty name.
    std::optional<std::string> resolve(std::string_view name) const;

    std::uint64_t capacity() const { return capacity_; }
    void setCapacity(std::uint64_t bytes) { capacity_ = bytes; }
    std::uint64_t usedBytes() const;
    std::uint64_t freeBytes() const;
    std::size_t fileCount() const { return files_.size(); }
    // Every file, by absolute path.
    const std::map<std::string, StoredFile>& files() const { return files_; }
    // Removes every file and folder; the current folder becomes "/".
    void clear();

private:
    static std::string parentOf(const std::string& path);
    Result storeFile(std::string_view name, StoredFile file, bool checkSpace);

    std::map<std::string, StoredFile> files_;
    std::set<std::string> folders_{"/"};
    std::string current_ = "/";
    std::uint64_t capacity_ = kDefaultCapacity;
};

}  // namespace kxsim
