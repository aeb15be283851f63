#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kxtest {

// A fresh temporary folder for the firmware files of one test, removed with its content at
// the end.
class FirmwareFolder {
public:
    FirmwareFolder();
    ~FirmwareFolder();
    FirmwareFolder(const FirmwareFolder&) = delete;
    FirmwareFolder& operator=(const FirmwareFolder&) = delete;

    // Writes `content` as file `name` and returns its path.
    std::wstring write(const std::string& name, const std::string& content) const;
    std::wstring path(const std::string& name) const;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// One Intel HEX record, ":LLAAAATT<data>CC", without line ends.
std::string hexRecord(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data);

// `data` as the Intel HEX text of a firmware file: records of `perRecord` data bytes from
// `address` on (an extended linear address record wherever the upper 16 bits change), each
// followed by CR LF, and the end-of-file record.
std::string hexText(std::span<const std::uint8_t> data, std::uint32_t address = 0,
                    std::size_t perRecord = 16);

// The records of a hex text as the loaders send them (without their line ends).
std::vector<std::string> recordsOf(const std::string& hexText);

// The data of an Intel HEX text: each data record's bytes at its address (extended linear
// address records applied), in file order. Stops at the end-of-file record.
struct HexData {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};
std::vector<HexData> dataOf(const std::string& hexText);

// `count` bytes of a pattern that differs with `seed`.
std::vector<std::uint8_t> firmwareBytes(std::size_t count, std::uint8_t seed = 0);

std::vector<std::uint8_t> bytesOf(const std::string& text);

}  // namespace kxtest
