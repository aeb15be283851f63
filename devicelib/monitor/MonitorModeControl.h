#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "devicelib/platform/KxWinEvent.h"

namespace ZoDor {

// The run state that every monitor protocol shares: the running flag the receive loop polls,
// the active flag, the done event (manual reset) the stopping thread waits for, and the start
// gate that makes a second start wait for the first to end.
//
// The done event is set on every exit of a start, also when its handshake fails or an
// exception leaves it. Every wait is bounded: a stop returns after 20 s even when the loop
// has not ended (the loop goes on and ends at its next check of the running flag), a second
// start gives up after 20 s, and the destructor of a strategy whose loop has not ended after
// 20 s ends the process (std::terminate) rather than free what the loop still uses.
//
// Threads: the monitor thread runs the start; stop, abort and the queries come from any
// other thread. Waits run on the process clock.
class MonitorModeControl {
public:
    static constexpr std::uint32_t kStopRoundMs = 100;
    static constexpr std::uint32_t kWaitBoundMs = 20000;

    MonitorModeControl() = default;
    MonitorModeControl(const MonitorModeControl&) = delete;
    MonitorModeControl& operator=(const MonitorModeControl&) = delete;
    ~MonitorModeControl() { awaitEndBeforeDestruction(); }

    // For the strategy's destructor, before anything of the strategy is gone: when a start is
    // still inside, clears the running flag and waits for it to leave (within the bound).
    void awaitEndBeforeDestruction();

    // Leaves the start on every path: see leave().
    class Exit {
    public:
        explicit Exit(MonitorModeControl& control) : control_(control) {}
        ~Exit() { control_.leave(); }
        Exit(const Exit&) = delete;
        Exit& operator=(const Exit&) = delete;

    private:
        MonitorModeControl& control_;
    };

    // A start that waits for an earlier one to end (within the bound): false when that one is
    // still inside afterwards. On true the start is inside, active and running.
    bool enterAfterOthers();
    // A start that refuses to run twice: false when one is still inside (running, or asked
    // to stop and not yet out). The check and the set are one step. On true the start is
    // inside and running (its active flag).
    bool enterUnlessRunning();
    // The end of a start: not running, not active, done event set, the gate open.
    void leave();

    bool running() const { return running_.load(); }
    bool active() const { return active_.load(); }

    // Ends a running monitor mode: when `runs` (the protocol's own judgement of that), resets
    // the done event, clears the running flag and then, every 100 ms until the done event is
    // set or the start has left, clears it again; at most 20 s. Returns at once otherwise,
    // and also when called from the start's own thread (a listener that stops the monitor
    // mode it is told about): the loop ends when the listener returns.
    void stop(bool runs);
    // When active: clears the running flag, without waiting.
    void abort();

private:
    bool waitForLeave(std::uint32_t boundMs);

    std::atomic<bool> running_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> inside_{false};
    std::atomic<std::thread::id> loopThread_{};
    KxWinEvent done_;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool gateHeld_ = false;  // under gateMutex_
};

}  // namespace ZoDor
