#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/firmware/FirmwareFileSet.h"
#include "devicelib/firmware/HexRecords.h"

namespace ZoDor {

// One firmware file read into memory, with its records.
struct FirmwareFile {
    std::wstring name;  // as the loader reports it
    std::wstring path;  // the file read
    std::vector<std::uint8_t> data;
    std::vector<HexRecord> records;
};

// The first thing wrong with a firmware: the file, the line of the record (0 when the fault
// is the file's as a whole) and what is wrong.
struct FirmwareFault {
    std::wstring file;
    std::size_t line = 0;
    std::wstring reason;

    // "Invalid hex file, line 3: checksum does not match. File: /fw/KX84.hex"
    std::wstring describe() const;
};

// The check of a firmware before the first byte that changes a device. Every file is read
// whole and split into records; each record must be a well-formed Intel HEX record that the
// loader can carry: not empty, at most the loader's length, ":" and hexadecimal digits only,
// a length field that agrees with the record's length and bytes that sum to 0 modulo 256.
// The last record of each file is its end-of-file record (type 01), and nothing follows it.
// A file with no record is refused.
//
// The check is ours, not the devices': a valid firmware goes on the wire unchanged. The
// files are read once, here; the loaders send what was checked. File errors (WinFile) are
// thrown; faults of the content are returned. Stateless; any thread.
class FirmwareCheck {
public:
    // The longest record of the Intel HEX layout (255 data bytes).
    static constexpr std::size_t kEpromMaxRecordChars = 521;
    // A record packet of the IAP loader holds 100 bytes: 95 characters of record text.
    static constexpr std::size_t kIapMaxRecordChars = 95;

    struct Report {
        std::vector<FirmwareFile> files;
        std::uint64_t totalSize = 0;
        std::size_t recordCount = 0;
        std::optional<FirmwareFault> fault;  // the first fault, of the first faulty file

        bool valid() const { return !fault.has_value(); }
    };

    // Reads the whole file `member.path`. Throws the WinFile errors, and
    // CannotReadFileSizeException for a file of more than 2 GiB.
    static FirmwareFile readFile(const FirmwareFileSet::Member& member);

    // The first fault of `file` for a loader taking records of at most `maxRecordChars`.
    static std::optional<FirmwareFault> checkFile(const FirmwareFile& file,
                                                  std::size_t maxRecordChars);

    // Reads and checks `files` in order.
    static Report check(const std::vector<FirmwareFileSet::Member>& files,
                        std::size_t maxRecordChars);

    // The firmware set of the EPROM loader chosen by `path` (FirmwareFileSet). No file:
    // a fault naming the path.
    static Report checkEpromSet(std::wstring_view path);
    // The single file of the IAP loader, opened as given (quotes stripped by WinFile).
    static Report checkIapFile(std::wstring_view path);

    // Throws ErrorWhileLoadingHexFileException with `prefix` followed by the fault.
    [[noreturn]] static void raiseFault(std::wstring_view prefix, const FirmwareFault& fault);
};

}  // namespace ZoDor
