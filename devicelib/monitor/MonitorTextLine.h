#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZoDor {

// A text line of a monitor stream as it arrives byte by byte. The protocols do not bound a
// line; it keeps its first 511 bytes and drops the rest up to the line's end.
class MonitorTextLine {
public:
    static constexpr std::size_t kMaxLength = 511;

    void append(std::uint8_t byte);
    void clear() { bytes_.clear(); }
    bool empty() const { return bytes_.empty(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    friend bool operator==(const MonitorTextLine&, const MonitorTextLine&) = default;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ZoDor
