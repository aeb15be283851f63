/*
 * Cuts a firmware text at its colons into records that hold only offsets and a line number, so
 * text() needs the same bytes that split() was given.
 */
#include "devicelib/firmware/HexRecords.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kRecordMark = ':';
constexpr std::uint8_t kLineFeed = '\n';

}  // namespace

std::span<const std::uint8_t> HexRecord::text(std::span<const std::uint8_t> file) const {
    if (length() <= 0 || boundary > file.size()) {
        return {};
    }
    return file.subspan(start, static_cast<std::size_t>(length()));
}

std::vector<HexRecord> HexRecords::split(std::span<const std::uint8_t> text) {
    std::vector<HexRecord> records;
    if (text.empty()) {
        return records;
    }
    std::size_t start = 0;
    std::size_t startLine = 1;
    std::size_t line = 1;
    for (std::size_t p = 0; p < text.size(); ++p) {
        // A colon at offset 0 closes nothing. ":00\r\n:01\r\n" gives {0, 5, 1} and {5, 10, 2},
        // each with a length of 3.
        if (p > 0 && text[p] == kRecordMark) {
            records.push_back({start, p, startLine});
            start = p;
            startLine = line;
        }
        if (text[p] == kLineFeed) {
            ++line;
        }
    }
    records.push_back({start, text.size(), startLine});
    return records;
}

}  // namespace ZoDor
