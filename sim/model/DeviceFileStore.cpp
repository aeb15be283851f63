/*
 * Holds files and folders in memory as two collections keyed by absolute path, with no tree nodes.
 * Each operation that takes a name first passes it through resolve(), so different spellings of a
 * path reach the same key. An entry is added only when its parent is in the folder set, and
 * folders leave that set only through clear(), so the current folder always exists. Storing,
 * renaming and making folders report refusals as a Result and leave the collections as they were.
 */
#include "sim/model/DeviceFileStore.h"

namespace kxsim {

// Builds a stack of path parts, starting with those of the current folder when the name is
// relative. With "/logs/a" current, "../b//c/." becomes "/logs/b/c". Whether the path exists is
// not checked, and a trailing "/" is lost, so callers that care must look at the name itself.
std::optional<std::string> DeviceFileStore::resolve(std::string_view name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::string_view rest = name;
    if (name.front() != '/') {
        rest = current_;
        std::size_t start = 0;
        while (start < rest.size()) {
            const std::size_t slash = std::min(rest.find('/', start), rest.size());
            if (slash > start) {
                parts.emplace_back(rest.substr(start, slash - start));
            }
            start = slash + 1;
        }
        rest = name;
    }
    std::size_t start = 0;
    // start may equal the size, as after the "/" of "a/"; substr then yields an empty part, which
    // is skipped.
    while (start <= rest.size()) {
        const std::size_t slash = std::min(rest.find('/', start), rest.size());
        const std::string_view part = rest.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.emplace_back(part);
    }
    std::string path;
    for (const std::string& part : parts) {
        path += "/" + part;
    }
    return path.empty() ? std::string("/") : path;
}

// Expects an absolute path: "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string DeviceFileStore::parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Skips the space check, so the store can end up holding more than its capacity; freeBytes()
// allows for that.
void DeviceFileStore::put(std::string_view name, std::vector<std::uint8_t> content) {
    StoredFile file;
    file.content = std::move(content);
    storeFile(name, std::move(file), false);
}

const std::vector<std::uint8_t>* DeviceFileStore::find(std::string_view name) const {
    const StoredFile* stored = file(name);
    return stored == nullptr ? nullptr : &stored->content;
}

DeviceFileStore::Result DeviceFileStore::store(std::string_view name, StoredFile file) {
    return storeFile(name, std::move(file), true);
}

DeviceFileStore::Result DeviceFileStore::storeFile(std::string_view name, StoredFile file,
                                                   bool checkSpace) {
    const std::optional<std::string> path = resolve(name);
    // name.back() needs a non-empty name, which the preceding !path test ensures, since resolve()
    // returns nothing for an empty one.
    if (!path || *path == "/" || name.back() == '/' || folders_.contains(*path)) {
        return Result::Invalid;
    }
    if (!folders_.contains(parentOf(*path))) {
        return Result::NoFolder;
    }
    // The old content counts as free because it is about to be overwritten. With 10 bytes free, a
    // 40-byte file can replace one of 30 bytes.
    std::uint64_t replaced = 0;
    if (const auto it = files_.find(*path); it != files_.end()) {
        replaced = it->second.content.size();
    }
    if (checkSpace && file.content.size() > freeBytes() + replaced) {
        return Result::NoSpace;
    }
    files_[*path] = std::move(file);
    return Result::Done;
}

// The pointer refers to the map's own element: it survives changes to other files, shows the new
// data if this file is replaced, and dangles once the file is removed or renamed.
const StoredFile* DeviceFileStore::file(std::string_view name) const {
    const std::optional<std::string> path = resolve(name);
    if (!path) {
        return nullptr;
    }
    const auto it = files_.find(*path);
    return it == files_.end() ? nullptr : &it->second;
}

DeviceFileStore::Result DeviceFileStore::remove(std::string_view name) {
    const std::optional<std::string> path = resolve(name);
    if (!path) {
        return Result::Invalid;
    }
    if (folders_.contains(*path)) {
        return Result::Invalid;
    }
    return files_.erase(*path) != 0 ? Result::Done : Result::NotFound;
}

// Only files can be moved; a folder as source gives NotFound. The target lookup includes the
// source itself, so renaming a file to its own name gives Exists.
DeviceFileStore::Result DeviceFileStore::rename(std::string_view from, std::string_view to) {
    const std::optional<std::string> source = resolve(from);
    const std::optional<std::string> target = resolve(to);
    if (!source || !target || *target == "/" || to.back() == '/') {
        return Result::Invalid;
    }
    const auto it = files_.find(*source);
    if (it == files_.end()) {
        return Result::NotFound;
    }
    if (files_.contains(*target) || folders_.contains(*target)) {
        return Result::Exists;
    }
    if (!folders_.contains(parentOf(*target))) {
        return Result::NoFolder;
    }
    // The file is moved out before erase() destroys its element; date, attribute and marker index
    // travel with the content.
    StoredFile moved = std::move(it->second);
    files_.erase(it);
    files_[*target] = std::move(moved);
    return Result::Done;
}

DeviceFileStore::Result DeviceFileStore::makeDirectory(std::string_view path) {
    const std::optional<std::string> folder = resolve(path);
    if (!folder) {
        return Result::Invalid;
    }
    if (folders_.contains(*folder) || files_.contains(*folder)) {
        return Result::Exists;
    }
    // Creates one level at a time: "/a/b" needs "/a" first. This keeps every stored folder
    // reachable from "/".
    if (!folders_.contains(parentOf(*folder))) {
        return Result::NoFolder;
    }
    folders_.insert(*folder);
    return Result::Done;
}

DeviceFileStore::Result DeviceFileStore::changeDirectory(std::string_view path) {
    const std::optional<std::string> folder = resolve(path);
    if (!folder || !folders_.contains(*folder)) {
        return Result::NotFound;
    }
    current_ = *folder;
    return Result::Done;
}

bool DeviceFileStore::isDirectory(std::string_view path) const {
    const std::optional<std::string> folder = resolve(path);
    return folder && folders_.contains(*folder);
}

std::vector<DeviceFileStore::Entry> DeviceFileStore::list(bool files, bool folders) const {
    // The closing "/" keeps "/logs2/x" out of a listing of "/logs".
    const std::string prefix = current_ == "/" ? std::string("/") : current_ + "/";
    const auto inCurrent = [&](const std::string& path) -> std::optional<std::string> {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
            return std::nullopt;
        }
        std::string name = path.substr(prefix.size());
        // A further "/" means the entry lies deeper than the current folder.
        if (name.find('/') != std::string::npos) {
            return std::nullopt;
        }
        return name;
    };
    std::vector<Entry> entries;
    if (folders) {
        // The set and the map iterate in path order, which within one folder is name order, so no
        // sort is needed.
        for (const std::string& folder : folders_) {
            if (const auto name = inCurrent(folder)) {
                entries.push_back({*name, true, nullptr});
            }
        }
    }
    if (files) {
        for (const auto& [path, stored] : files_) {
            if (const auto name = inCurrent(path)) {
                entries.push_back({*name, false, &stored});
            }
        }
    }
    return entries;
}

// Counts file contents only; names and marker indexes take no space here.
std::uint64_t DeviceFileStore::usedBytes() const {
    std::uint64_t used = 0;
    for (const auto& [path, stored] : files_) {
        used += stored.content.size();
    }
    return used;
}

std::uint64_t DeviceFileStore::freeBytes() const {
    const std::uint64_t used = usedBytes();
    // Usage can exceed the capacity after put() or a lowered setCapacity(), and the unsigned
    // difference would then wrap to a huge value.
    return used >= capacity_ ? 0 : capacity_ - used;
}

void DeviceFileStore::clear() {
    files_.clear();
    // "/" has to stay in the set, or every later store would fail with NoFolder. The capacity is
    // kept.
    folders_ = {"/"};
    current_ = "/";
}

}  // namespace kxsim
