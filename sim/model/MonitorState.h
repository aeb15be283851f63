#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxsim {

// The two monitor protocols of the BrailleSystem displays: the newer polls the PC and marks
// line ends with escape sequences, the older marks them with a cursor byte and 0x0D.
enum class PlakonProtocol { New, Old };

// Which monitor stream a display sends now; Off until the PC has switched it on.
enum class MonitorStream { Off, Vellix, DiRevAz, Plakon };

// What a display shows and how far the PC has switched its monitor output on.
struct MonitorState {
    // The line shown (the text protocols send it as it stands, one byte per char).
    std::string text;
    // The dot patterns shown (bit 0 = dot 1 ... bit 7 = dot 8); empty: made from `text`.
    std::vector<std::uint8_t> cells;
    // The cursor or reading position the display reports; 0 = none.
    int cursor = 0;
    // Reading-position events switched on (RDX).
    bool rdx = false;
    PlakonProtocol plakonProtocol = PlakonProtocol::New;

    // What the PC switched on: the monitor request or output (DiRevAz 0x07, Plakon 0x07 /
    // 0x0A) and the monitor switch (0x0B).
    bool outputOn = false;
    bool switchOn = false;
    // New Plakon protocol: the display polled with 0xFE "7" and waits for the PC's "4".
    bool awaitingPollAnswer = false;
    MonitorStream stream = MonitorStream::Off;
};

}  // namespace kxsim
