#pragma once

#include <cstdint>
#include <vector>

#include "sim/model/DisplayState.h"

namespace kxsim {

// The messages of the displays' monitor streams, as the display sends them.
//
//   Vellix:   the line, 0x0D, 0x0A.
//   DiRevAz:  extended frame 0x1B with position (0xFF for none, else position - 1), six
//             unused bytes, the cell count n and n cells (at most 242); extended frame 0x55
//             with one value for a reading-position event.
//   Plakon:   new protocol: the line, then 0xFE "G" cursor 0x00, or 0xFE "K" without a cursor;
//             its poll 0xFE "7". Old protocol: the line, 0x02, 0x28 + cursor, 0x0D; its
//             synchronisation is an empty line with the cursor on 0.
namespace monitor {

inline constexpr std::size_t kMaxDiRevAzCells = 242;

// The display line of `state` in the stream it sends now; empty when it sends none.
std::vector<std::uint8_t> contentMessage(const DisplayState& state);
// A reading-position event of `state`'s stream; empty when it sends none (events need the
// DiRevAz stream with RDX on).
std::vector<std::uint8_t> eventMessage(const DisplayState& state, std::uint8_t value);
// The first bytes of a Plakon stream: the poll (new protocol) or the synchronisation
// followed by the line (old protocol).
std::vector<std::uint8_t> plakonOpening(const DisplayState& state);

}  // namespace monitor
}  // namespace kxsim
