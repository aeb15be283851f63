/*
 * Decodes the block of bytes a device sends as its file list into list entries. Each entry starts
 * with a marker and a name length, followed by the name, a flags byte, the date and a size whose
 * width the layout sets. The parser walks the block with a small reader and checks an entry's full
 * length before taking its fields. Finished entries go to the caller's list only when the whole
 * block was decoded.
 */
#include "devicelib/transfer/DeviceFileListParser.h"

#include <string>
#include <vector>

#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/DeviceFileName.h"

namespace ZoDor {
namespace {

// Flags, year (2), month, day, hour, minute, second: the bytes between the name and the size.
constexpr std::size_t kFixedAfterName = 8;

// Reads the buffer front to back; every take is checked against the bytes left.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t left() const { return bytes_.size() - pos_; }
    std::uint8_t byte() { return bytes_[pos_++]; }
    // The reader does no checking of its own here or in byte(); the caller must have compared the
    // request with left() or atEnd() first, since reading past the span is undefined.
    std::span<const std::uint8_t> take(std::size_t n) {
        std::span<const std::uint8_t> part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }
    std::uint64_t bigEndian(std::size_t n) {
        std::uint64_t value = 0;
        for (std::uint8_t b : take(n)) {
            // Each byte pushes the earlier ones up by eight bits: 0x07, 0xE8 becomes 0x07 * 256 +
            // 0xE8 = 2024.
            value = value << 8 | b;
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::wstring DeviceFileListParser::joinPath(std::wstring_view directory, std::wstring_view name) {
    std::wstring path(directory);
    // Exactly one "/" is added when the directory lacks it: "/a" and "b" give "/a/b", "/a/" and
    // "b" give the same, and an empty directory gives "/b". The cut comes last, so it shortens the
    // end of the name.
    if (path.empty() || path.back() != L'/') {
        path.push_back(L'/');
    }
    path.append(name);
    return cutText(path, kMaxNameChars);
}

void DeviceFileListParser::parse(std::span<const std::uint8_t> buffer, const Layout& layout,
                                 std::wstring_view directory, std::wstring_view prefix,
                                 DeviceFileList& list) {
    // Entries are gathered here first, so an exception in the middle of the buffer leaves the
    // caller's list as it was.
    DeviceFileList entries;
    Reader in(buffer);
    while (!in.atEnd()) {
        if (in.byte() != BrailleSystemFrame::kBeginOfFile) {
            raise<ErrorInProtocolException>({prefix, kMissingBeginText});
        }
        if (in.atEnd()) {
            raise<ErrorInProtocolException>({prefix, kEntryTooLongText});
        }
        const std::size_t nameLength = in.byte();
        // This one check covers all reads of the entry below. With a 5-byte name and a 4-byte
        // size, 5 + 8 + 4 = 17 bytes must be left after the length byte.
        if (nameLength > layout.maxNameBytes ||
            in.left() < nameLength + kFixedAfterName + layout.sizeBytes) {
            raise<ErrorInProtocolException>({prefix, kEntryTooLongText});
        }
        const std::span<const std::uint8_t> nameBytes = in.take(nameLength);
        const std::wstring name = std::wstring(DeviceFileName::untilNul(fromAnsi(
            std::string_view(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size()))));
        const std::uint8_t flagsByte = in.byte();
        DeviceDateTime date;
        // Every read moves the position, so these statements must keep the order of the bytes in
        // the buffer.
        date.year = static_cast<std::uint16_t>(in.bigEndian(2));
        date.month = in.byte();
        date.day = in.byte();
        date.hour = in.byte();
        date.minute = in.byte();
        date.second = in.byte();
        const std::uint64_t size = in.bigEndian(layout.sizeBytes);
        // Without directories the flags byte is still consumed but replaced by 0, so the entry is
        // treated as a file and keeps its bare name as the path.
        const std::uint32_t flags = layout.directories ? flagsByte : 0;
        const std::wstring fullPath = layout.directories ? joinPath(directory, name) : name;
        entries.push_back(std::make_unique<DeviceFileEntry>(fullPath, date, size, flags));
    }
    for (auto& entry : entries) {
        list.push_back(std::move(entry));
    }
}

}  // namespace ZoDor
