#pragma once

#include <cstdint>
#include <functional>

namespace kxsim {

// Paces the bytes of one exchange against the process clock. The line time owed since the
// exchange began adds up in microseconds, and each wait runs to the millisecond that is due
// since that beginning, so that a wait that overslept is taken off the next one instead of
// the errors adding up over a long transfer. The part of a millisecond left at the end of an
// exchange is carried to the next one. Not synchronised: its front end's thread only.
class LinePacer {
public:
    // `pause` waits the given milliseconds; false when the front end stops.
    explicit LinePacer(std::function<bool(std::uint32_t)> pause);

    // Owes `micros` more; the first debt after end(), or after the line was idle for longer
    // than it owed, starts the exchange's clock.
    void add(std::uint64_t micros);
    // Waits until everything owed so far is due; false when stopped.
    bool wait();
    // The line is idle until the next add().
    void end();

private:
    std::function<bool(std::uint32_t)> pause_;
    bool running_ = false;
    std::uint32_t startTick_ = 0;
    std::uint64_t owedMicros_ = 0;
    std::uint64_t carryMicros_ = 0;
};

}  // namespace kxsim
