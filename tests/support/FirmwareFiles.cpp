/*
 * Supplies firmware files for tests: a private temporary folder to put them in, byte patterns to
 * fill them, and conversion between bytes and Intel HEX text. hexText builds its output from
 * hexRecord, and dataOf reverses it by splitting with recordsOf and rebuilding the full addresses,
 * so a test can compare what was sent with what it generated.
 */
#include "tests/support/FirmwareFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "devicelib/platform/Text.h"

namespace kxtest {

FirmwareFolder::FirmwareFolder() {
    // The process id separates test programs running at once, the counter separates folders within
    // one program; remove_all then clears leftovers of an earlier process that had the same id.
    static std::atomic<unsigned> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kx-firmware-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

FirmwareFolder::~FirmwareFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(dir_, ignored);
}

std::wstring FirmwareFolder::write(const std::string& name, const std::string& content) const {
    // Binary mode keeps CR LF as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return path(name);
}

std::wstring FirmwareFolder::path(const std::string& name) const {
    return ZoDor::fromUtf8((dir_ / name).string());
}

// The length field is one byte, so data may hold at most 255 bytes.
std::string hexRecord(std::uint8_t type, std::uint16_t address,
                      std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                       static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
    }
    // The checksum makes all bytes add up to 0 modulo 256. The end record 00 00 00 01 sums to 1
    // and gets FF; a sum of 0 gives 0x100, which the cast turns into 00.
    bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string text = ":";
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

std::string hexText(std::span<const std::uint8_t> data, std::uint32_t address,
                    std::size_t perRecord) {
    std::string text;
    std::uint32_t upper = 0;
    // perRecord must be above 0, or i would never advance.
    for (std::size_t i = 0; i < data.size(); i += perRecord) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        // upper starts at 0, so data below 0x10000 gets no address record. At 0x08000000 the upper
        // half is 0x0800 and ":020000040800F2" comes first.
        if ((at >> 16) != upper) {
            upper = at >> 16;
            const std::uint8_t base[2] = {static_cast<std::uint8_t>(upper >> 8),
                                          static_cast<std::uint8_t>(upper & 0xFF)};
            text += hexRecord(0x04, 0, base) + "\r\n";
        }
        const std::size_t n = std::min(perRecord, data.size() - i);
        text +=
            hexRecord(0x00, static_cast<std::uint16_t>(at & 0xFFFF), data.subspan(i, n)) + "\r\n";
    }
    return text + hexRecord(0x01, 0, {}) + "\r\n";
}

std::vector<std::string> recordsOf(const std::string& hexText) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < hexText.size()) {
        std::size_t end = hexText.find("\r\n", start);
        // A last record without a line end is still kept, and start then lies past the text, which
        // ends the loop.
        if (end == std::string::npos) {
            end = hexText.size();
        }
        records.push_back(hexText.substr(start, end - start));
        start = end + 2;
    }
    return records;
}

std::vector<HexData> dataOf(const std::string& hexText) {
    std::vector<HexData> data;
    std::uint32_t upper = 0;
    for (std::string record : recordsOf(hexText)) {
        while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) {
            record.pop_back();
        }
        // The shortest record is a colon and five bytes in hex: length, two address bytes, type
        // and checksum.
        if (record.size() < 11 || record[0] != ':') {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 1; i + 1 < record.size(); i += 2) {
            bytes.push_back(
                static_cast<std::uint8_t>(std::stoul(record.substr(i, 2), nullptr, 16)));
        }
        const std::uint32_t address = (std::uint32_t{bytes[1]} << 8) | bytes[2];
        const std::uint8_t type = bytes[3];
        const auto first = bytes.begin() + 4;
        // Counting from the length byte leaves the checksum out of the data.
        const auto last = first + bytes[0];
        if (type == 0x01) {
            break;
        }
        if (type == 0x04 && bytes[0] == 2) {
            // Applies to the data records that follow: after 08 00, a record at 0x0010 lands at
            // 0x08000010.
            upper = (std::uint32_t{bytes[4]} << 8) | bytes[5];
        } else if (type == 0x00) {
            data.push_back({(upper << 16) | address, std::vector<std::uint8_t>(first, last)});
        }
    }
    return data;
}

std::vector<std::uint8_t> firmwareBytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // i * 7 repeats every 256 bytes; adding i >> 8 makes neighbouring blocks differ, so with
        // seed 0 byte 0 is 0 and byte 256 is 1.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    }
    return bytes;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace kxtest
