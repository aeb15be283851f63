#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kxsim {

enum class Direction {
    ToDevice,    // written by the PC
    FromDevice,  // sent by the display (or, in a port's transcript, read by the PC)
};

struct TranscriptEntry {
    Direction direction;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const TranscriptEntry&, const TranscriptEntry&) = default;
};

// The bytes of a conversation in order, for byte-exact assertions. Consecutive bytes in the
// same direction form one entry, so two writeByte calls read as one two-byte entry.
// Not synchronised: its owner locks.
class Transcript {
public:
    void record(Direction direction, std::span<const std::uint8_t> bytes);
    void clear() { entries_.clear(); }

    const std::vector<TranscriptEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // Every byte of one direction, concatenated.
    std::vector<std::uint8_t> bytes(Direction direction) const;

    // One line per entry, "PC  > FF" or "DEV > FE 54", for failure messages.
    std::string toString() const;

private:
    std::vector<TranscriptEntry> entries_;
};

}  // namespace kxsim
