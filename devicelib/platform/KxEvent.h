#pragma once

#include <cstdint>

namespace ZoDor {

// The result of a timed wait, with the numbers of the Windows wait results.
enum class KxWaitResult : std::uint32_t {
    Signalled = 0,   // WAIT_OBJECT_0
    TimedOut = 258,  // WAIT_TIMEOUT
};

// A manual-reset event: once set it stays set, releasing every waiter, until reset.
class KxEvent {
public:
    virtual void reset() = 0;
    virtual void set() = 0;
    virtual void wait() = 0;
    virtual ~KxEvent() = default;
    virtual KxWaitResult waitFor(std::uint32_t milliseconds) = 0;
};

}  // namespace ZoDor
