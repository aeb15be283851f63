#pragma once

#include <cstdint>
#include <functional>

namespace kxsim {

// Paces one display's line on the process clock, to the microsecond. The line is a queue:
// what the PC sends and what the display answers each take their line time after what is
// already on the line, and none of it starts before it exists (a request when it is read, an
// answer when the display has made it and its delay has passed). Every byte or report is due
// at an absolute deadline on that timeline, so a wait that ends late is not added to the next
// one and the lateness of the front end's thread does not add up over a long transfer. Not
// synchronised: its front end's thread only.
class LinePacer {
public:
    // `pause` waits the given milliseconds and returns false when the front end stops (at
    // once for 0 ms); the pacer uses it for the long part of a wait, so that stopping never
    // waits for the line.
    explicit LinePacer(std::function<bool(std::uint32_t)> pause);

    // The clock's microsecond tick.
    static std::uint64_t now();

    // Puts `micros` of line time on the line, starting when the line is free and not before
    // `notBefore`; returns the time it has crossed the line.
    std::uint64_t reserve(std::uint64_t micros, std::uint64_t notBefore);
    // Something of `micros` line time that was read just now: reserve(micros, now()).
    std::uint64_t received(std::uint64_t micros) { return reserve(micros, now()); }
    // When the line is free again.
    std::uint64_t lineFreeAt() const { return lineFree_; }

    // Waits until `deadline` (a now() value); false when the front end stops.
    bool waitUntil(std::uint64_t deadline);

private:
    std::function<bool(std::uint32_t)> pause_;
    std::uint64_t lineFree_ = 0;
};

}  // namespace kxsim
