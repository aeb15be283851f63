/*
 * Copies a folder of the host into a display's file store. loadFolder starts the recursive load()
 * at the root prefix "/", and load() reads each regular file whole, dates it through dateOf and
 * stores it under the prefix plus its file name. A failure throws at once, so files stored before
 * it stay in the store.
 */
#include "sim/cli/FileStoreLoader.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kxsim {
namespace {

// Takes the last-write time in the local time zone. When the file cannot be examined or its time
// not converted, the date keeps FileDate's initial values and the file is still loaded.
FileDate dateOf(const std::filesystem::path& path) {
    struct stat st {};
    FileDate date;
    if (::stat(path.c_str(), &st) != 0) {
        return date;
    }
    std::tm local{};
    if (::localtime_r(&st.st_mtim.tv_sec, &local) == nullptr) {
        return date;
    }
    // The tm structure counts years from 1900 and months from 0, so 124 and 11 become 2024 and 12.
    date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    date.day = static_cast<std::uint8_t>(local.tm_mday);
    date.hour = static_cast<std::uint8_t>(local.tm_hour);
    date.minute = static_cast<std::uint8_t>(local.tm_min);
    date.second = static_cast<std::uint8_t>(local.tm_sec);
    return date;
}

void load(const std::filesystem::path& folder, const std::string& prefix, bool folders,
          DeviceFileStore& store) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        throw std::invalid_argument("files: cannot read the folder " + folder.string() + ": " +
                                    error.message());
    }
    for (const std::filesystem::directory_entry& entry : it) {
        const std::string name = prefix + entry.path().filename().string();
        if (entry.is_directory(error)) {
            if (folders) {
                // The folder is made before its contents: for sub/b.txt the store first gets
                // "/sub", then "/sub/b.txt".
                store.makeDirectory(name);
                load(entry.path(), name + "/", folders, store);
            }
            continue;
        }
        // Anything else, such as a socket or a pipe, is passed over.
        if (!entry.is_regular_file(error)) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) {
            throw std::invalid_argument("files: cannot read " + entry.path().string());
        }
        StoredFile file;
        file.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        file.date = dateOf(entry.path());
        file.attribute = 1;
        const std::uint64_t capacity = store.capacity();
        if (store.store(name, file) == DeviceFileStore::Result::NoSpace) {
            throw std::invalid_argument("files: " + entry.path().string() +
                                        " does not fit the display's " + std::to_string(capacity) +
                                        " bytes");
        }
    }
}

}  // namespace

void loadFolder(const std::string& folder, bool folders, DeviceFileStore& store) {
    load(std::filesystem::path(folder), "/", folders, store);
}

}  // namespace kxsim
