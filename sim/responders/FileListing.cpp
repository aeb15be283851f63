/*
 * Turns the entries of the store's listing into the bytes a display sends, appended one after
 * another with no count in front. An entry without a file is a folder.
 */
#include "sim/responders/FileListing.h"

#include <algorithm>

#include "sim/wire/FileFrames.h"

namespace kxsim {

std::vector<std::uint8_t> fileListing(const DeviceFileStore& store,
                                      const FileProtocolTraits& traits, bool files, bool folders) {
    constexpr std::size_t kMaxLength = 255;
    std::vector<std::uint8_t> bytes;
    // Asking for folders has no effect on generations that have none.
    for (const DeviceFileStore::Entry& entry : store.list(files, folders && traits.folders)) {
        const std::size_t length = std::min(entry.name.size(), kMaxLength);
        bytes.push_back(files::kBeginOfFile);
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), entry.name.begin(),
                     entry.name.begin() + static_cast<std::ptrdiff_t>(length));
        const FileDate date = entry.file != nullptr ? entry.file->date : FileDate{};
        std::uint8_t flags = files::kFolderFlag;
        if (entry.file != nullptr) {
            flags = traits.folders
                        ? static_cast<std::uint8_t>(entry.file->attribute & ~files::kFolderFlag)
                        : entry.file->attribute;
        }
        bytes.push_back(flags);
        appendBigEndian(bytes, date.year, 2);
        bytes.insert(bytes.end(), {date.month, date.day, date.hour, date.minute, date.second});
        const std::uint64_t size = entry.file != nullptr ? entry.file->content.size() : 0;
        // Sizes too large for the field are sent as its maximum: with 4 bytes the limit is 2^32 -
        // 1, so a 5 GiB file shows 0xFFFFFFFF. Eight bytes need their own case because shifting a
        // 64-bit value by 64 is undefined.
        const std::uint64_t limit =
            traits.sizeBytes >= 8 ? UINT64_MAX : (1ULL << (8 * traits.sizeBytes)) - 1;
        appendBigEndian(bytes, std::min(size, limit), traits.sizeBytes);
    }
    return bytes;
}

}  // namespace kxsim
