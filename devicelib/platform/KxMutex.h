#pragma once

namespace ZoDor {

// A lock that its owning thread may take again (recursive).
class KxMutex {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ~KxMutex() = default;
};

}  // namespace ZoDor
