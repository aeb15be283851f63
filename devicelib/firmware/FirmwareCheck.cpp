/*
 * Reads firmware files into memory and tests each record against the Intel HEX rules before a
 * loader gets to send it. A file is read whole, split into records and then checked record by
 * record, with the order of the record types tested on top. Faults in the content travel back as
 * values inside a report, and only the first is kept, while file errors are thrown. The records
 * refer to positions in the file's bytes, so the two must stay together and the bytes must not
 * change after the split.
 */
#include "devicelib/firmware/FirmwareCheck.h"

#include <climits>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/WinFile.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kRecordMark = ':';
constexpr std::uint8_t kLineFeed = '\n';
constexpr std::uint8_t kEndOfFileType = 0x01;
// Length, address (two bytes), type and checksum around the data of a record.
constexpr std::size_t kRecordFrameBytes = 5;

// Accepts both letter cases; -1 marks anything else, which checkRecord uses to find the first bad
// character.
int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Printable characters appear in quotes, as 'G'. The rest, including the space, appear by value,
// as 0x20, so that they can be seen in the message.
std::wstring shown(std::uint8_t c) {
    if (c >= 0x21 && c < 0x7F) {
        return std::wstring(L"'") + static_cast<wchar_t>(c) + L"'";
    }
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    return std::wstring(L"0x") + kDigits[c >> 4] + kDigits[c & 0x0F];
}

// Walks back to the preceding line feed and counts from 1. In "AB", line feed, "CD", offset 4 is
// the D: one step back reaches the C, the line feed stops the walk, and the column is 2.
std::size_t columnOf(const std::vector<std::uint8_t>& data, std::size_t offset) {
    std::size_t column = 1;
    while (offset > 0 && data[offset - 1] != kLineFeed) {
        --offset;
        ++column;
    }
    return column;
}

FirmwareFault fault(const FirmwareFile& file, std::size_t line, std::wstring reason) {
    return {file.path, line, std::move(reason)};
}

// The fault of one record, if any; `type` receives the record type of a good record.
std::optional<FirmwareFault> checkRecord(const FirmwareFile& file, const HexRecord& record,
                                         std::size_t maxRecordChars, std::uint8_t& type) {
    // The length is signed and may not be positive, so it is tested before the cast to an unsigned
    // size.
    const std::ptrdiff_t length = record.length();
    if (length <= 0) {
        return fault(file, record.line, L"empty record");
    }
    const auto chars = static_cast<std::size_t>(length);
    // The EPROM limit of 521 is the colon plus two digits for each of 5 + 255 bytes: 1 + 2 * 260.
    if (chars > maxRecordChars) {
        return fault(file, record.line,
                     L"record of " + std::to_wstring(chars) + L" characters, the loader takes " +
                         std::to_wstring(maxRecordChars) + L" at most");
    }
    const std::span<const std::uint8_t> text = record.text(file.data);
    if (text[0] != kRecordMark) {
        return fault(file, record.line, L"the record does not begin with ':'");
    }
    // All characters are tested before any is decoded, so the -1 of hexValue cannot get into the
    // bytes below.
    for (std::size_t i = 1; i < chars; ++i) {
        if (hexValue(text[i]) < 0) {
            // The column is counted from the start of the line in the file, which need not be
            // where the record starts.
            const std::size_t offset = record.start + i;
            return fault(file, record.line,
                         L"character " + shown(text[i]) + L" in column " +
                             std::to_wstring(columnOf(file.data, offset)) +
                             L" is not a hexadecimal digit");
        }
    }
    const std::size_t digits = chars - 1;
    if (digits % 2 != 0) {
        return fault(file, record.line, L"odd number of hexadecimal digits");
    }
    // Ten digits are the minimum. This also keeps the subtraction of the frame bytes below from
    // wrapping around.
    if (digits < 2 * kRecordFrameBytes) {
        return fault(file, record.line, L"record too short");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits / 2);
    // The even digit count guarantees that text[i + 1] exists for every i the loop reaches.
    for (std::size_t i = 1; i < chars; i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexValue(text[i]) << 4 | hexValue(text[i + 1])));
    }
    const std::size_t dataBytes = bytes.size() - kRecordFrameBytes;
    // For :00000001FF the five bytes leave 0 data bytes, and the length field 00 agrees.
    if (bytes[0] != dataBytes) {
        return fault(file, record.line,
                     L"length field " + std::to_wstring(bytes[0]) + L" does not match the " +
                         std::to_wstring(dataBytes) + L" data bytes of the record");
    }
    // The sum includes the checksum byte, so a good record comes to a multiple of 256: 01 + FF in
    // the end-of-file record gives 256.
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
    }
    if (sum % 256 != 0) {
        return fault(file, record.line, L"checksum does not match");
    }
    type = bytes[3];
    return std::nullopt;
}

}  // namespace

std::wstring FirmwareFault::describe() const {
    std::wstring text = L"Invalid hex file";
    if (line != 0) {
        text += L", line " + std::to_wstring(line);
    }
    return text + L": " + reason + L". File: " + file;
}

FirmwareFile FirmwareCheck::readFile(const FirmwareFileSet::Member& member) {
    WinFile source(member.path, WinFile::kRead);
    FirmwareFile file;
    file.name = member.name;
    file.path = source.path();
    const std::uint32_t size = source.getSize();
    // readBuffer takes its length as an int, so a larger size could not be passed on.
    if (size > static_cast<std::uint32_t>(INT_MAX)) {
        raise<CannotReadFileSizeException>(
            {L"WinFile::getSize -- ", L" Can't detect size of file ", source.path(), L"."});
    }
    file.data.resize(size);
    const int got = source.readBuffer(file.data.data(), static_cast<int>(size));
    // Cut to the bytes really read, so that a short read leaves no zeros at the end to be split
    // into records.
    file.data.resize(static_cast<std::size_t>(got));
    file.records = HexRecords::split(file.data);
    return file;
}

std::optional<FirmwareFault> FirmwareCheck::checkFile(const FirmwareFile& file,
                                                      std::size_t maxRecordChars) {
    if (file.records.empty()) {
        return fault(file, 0, L"the file holds no record");
    }
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const HexRecord& record = file.records[i];
        std::uint8_t type = 0;
        if (std::optional<FirmwareFault> bad = checkRecord(file, record, maxRecordChars, type)) {
            return bad;
        }
        const bool last = i + 1 == file.records.size();
        // The fault names the line of the record that follows. With the end-of-file record second
        // of three, the third one's line is reported.
        if (type == kEndOfFileType && !last) {
            return fault(file, file.records[i + 1].line, L"record after the end-of-file record");
        }
        // Types other than 01 are not told apart; they are only refused in the last place.
        if (type != kEndOfFileType && last) {
            return fault(file, record.line, L"the file does not end with an end-of-file record");
        }
    }
    return std::nullopt;
}

FirmwareCheck::Report FirmwareCheck::check(const std::vector<FirmwareFileSet::Member>& files,
                                           std::size_t maxRecordChars) {
    Report report;
    for (const FirmwareFileSet::Member& member : files) {
        FirmwareFile file = readFile(member);
        report.totalSize += file.data.size();
        report.recordCount += file.records.size();
        // Later files are still read and counted after a fault, so the report covers the whole
        // set, but they are no longer checked and the first fault stays.
        if (!report.fault) {
            report.fault = checkFile(file, maxRecordChars);
        }
        report.files.push_back(std::move(file));
    }
    return report;
}

FirmwareCheck::Report FirmwareCheck::checkEpromSet(std::wstring_view path) {
    const std::vector<FirmwareFileSet::Member> members = FirmwareFileSet::members(path);
    if (members.empty()) {
        Report report;
        report.fault = FirmwareFault{std::wstring(path), 0, L"no such file"};
        return report;
    }
    return check(members, kEpromMaxRecordChars);
}

FirmwareCheck::Report FirmwareCheck::checkIapFile(std::wstring_view path) {
    // The path serves as both name and path of the single member, since no set is looked up here.
    return check({{std::wstring(path), std::wstring(path)}}, kIapMaxRecordChars);
}

void FirmwareCheck::raiseFault(std::wstring_view prefix, const FirmwareFault& fault) {
    raise<ErrorWhileLoadingHexFileException>({prefix, fault.describe()});
}

}  // namespace ZoDor
