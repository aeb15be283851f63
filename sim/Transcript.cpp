/*
 * Keeps a conversation as runs of bytes by direction and reads it back per direction or as text.
 */
#include "sim/Transcript.h"

#include "sim/wire/HexBytes.h"

namespace kxsim {

void Transcript::record(Direction direction, std::span<const std::uint8_t> bytes) {
    // An empty entry would split a run of the other direction in two and print as a line without
    // bytes.
    if (bytes.empty()) {
        return;
    }
    // Two calls ToDevice and one FromDevice thus give two entries, not three.
    if (entries_.empty() || entries_.back().direction != direction) {
        entries_.push_back({direction, {}});
    }
    auto& target = entries_.back().bytes;
    target.insert(target.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Transcript::bytes(Direction direction) const {
    std::vector<std::uint8_t> all;
    for (const TranscriptEntry& e : entries_) {
        if (e.direction == direction) {
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        }
    }
    return all;
}

std::string Transcript::toString() const {
    std::string out;
    for (const TranscriptEntry& e : entries_) {
        out += e.direction == Direction::ToDevice ? "PC  > " : "DEV > ";
        out += toHex(e.bytes);
        out += '\n';
    }
    return out;
}

}  // namespace kxsim
