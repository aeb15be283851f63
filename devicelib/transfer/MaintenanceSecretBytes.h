#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ZoDor {

// Bytes that hold a secret (the Bluetooth PIN on its way to or from the device): overwritten
// with zeros when the holder ends, on every path, so that no freed memory keeps them. The
// vector is taken over, never copied; whoever fills it reserves its full size first, so that
// no reallocation leaves a copy behind. Not shared between threads.
class MaintenanceSecretBytes {
public:
    MaintenanceSecretBytes() = default;
    explicit MaintenanceSecretBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    MaintenanceSecretBytes(const MaintenanceSecretBytes&) = delete;
    MaintenanceSecretBytes& operator=(const MaintenanceSecretBytes&) = delete;
    ~MaintenanceSecretBytes() {
        // Within the capacity: no reallocation, and every byte ever stored is covered.
        bytes_.resize(bytes_.capacity());
        wipe(bytes_.data(), bytes_.size());
    }

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Zeros that the compiler may not leave out as dead stores.
    static void wipe(std::uint8_t* data, std::size_t size) {
        volatile std::uint8_t* target = data;
        for (std::size_t i = 0; i < size; ++i) {
            target[i] = 0;
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ZoDor
