/*
 * Keeps programmed bytes in 256-byte pages created on first write, so reads of untouched addresses
 * fall back to 0xFF.
 */
#include "sim/model/FlashMemory.h"

namespace kxsim {

void FlashMemory::erase() {
    pages_.clear();
    programmed_ = 0;
    ++erasures_;
}

void FlashMemory::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        auto [page, created] = pages_.try_emplace(address / kPageSize);
        // try_emplace creates the page zeroed; without this fill, the bytes not yet written in it
        // would read 0x00 instead of erased.
        if (created) {
            page->second.fill(kErased);
        }
        page->second[address % kPageSize] = b;
        ++address;
        ++programmed_;
    }
}

std::vector<std::uint8_t> FlashMemory::read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> out(count, kErased);
    for (std::size_t i = 0; i < count; ++i, ++address) {
        const auto page = pages_.find(address / kPageSize);
        if (page != pages_.end()) {
            out[i] = page->second[address % kPageSize];
        }
    }
    return out;
}

}  // namespace kxsim
