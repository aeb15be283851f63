#pragma once

#include <mutex>

#include "devicelib/platform/KxMutex.h"

namespace ZoDor {

// The recursive lock of the library, on std::recursive_mutex.
class KxWinMutex : public KxMutex {
public:
    KxWinMutex() = default;
    KxWinMutex(const KxWinMutex&) = delete;
    KxWinMutex& operator=(const KxWinMutex&) = delete;

    void lock() override;
    void unlock() override;
    ~KxWinMutex() override = default;

private:
    std::recursive_mutex mutex_;
};

}  // namespace ZoDor
