#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace kxsim {

// The flash memory of a simulated display: every byte reads 0xFF until it is programmed,
// and erase sets all of it back. Sparse (pages of 256 bytes), so a model with several banks
// of 64 KiB costs only what was written. A plain value.
class FlashMemory {
public:
    static constexpr std::uint8_t kErased = 0xFF;

    void erase();
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count) const;
    // Bytes programmed since the last erase (a byte written twice counts twice).
    std::size_t programmedBytes() const { return programmed_; }
    // How often the whole memory was erased.
    unsigned erasures() const { return erasures_; }

private:
    static constexpr std::uint32_t kPageSize = 256;
    std::map<std::uint32_t, std::array<std::uint8_t, kPageSize>> pages_;
    std::size_t programmed_ = 0;
    unsigned erasures_ = 0;
};

}  // namespace kxsim
