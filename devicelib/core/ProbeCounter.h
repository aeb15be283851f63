#pragma once

#include <cstdint>

#include "devicelib/platform/KxWinMutex.h"

namespace ZoDor {

// The number of probe threads of a parallel search that have not finished. The lock is held
// only around each change and read. Shared by the search and its probe threads.
class ProbeCounter {
public:
    void increment() {
        mutex_.lock();
        ++count_;
        mutex_.unlock();
    }
    void decrement() {
        mutex_.lock();
        --count_;
        mutex_.unlock();
    }
    std::int32_t read() {
        mutex_.lock();
        const std::int32_t count = count_;
        mutex_.unlock();
        return count;
    }

private:
    KxWinMutex mutex_;
    std::int32_t count_ = 0;
};

}  // namespace ZoDor
