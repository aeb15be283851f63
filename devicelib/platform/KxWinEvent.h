#pragma once

#include <condition_variable>
#include <mutex>

#include "devicelib/platform/KxEvent.h"

namespace ZoDor {

// Manual-reset event, created non-signalled. Timed waits run on the process clock.
class KxWinEvent : public KxEvent {
public:
    KxWinEvent() = default;
    KxWinEvent(const KxWinEvent&) = delete;
    KxWinEvent& operator=(const KxWinEvent&) = delete;

    void reset() override;
    void set() override;
    void wait() override;
    ~KxWinEvent() override = default;
    KxWaitResult waitFor(std::uint32_t milliseconds) override;

    bool isSet();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace ZoDor
