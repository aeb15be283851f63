/*
 * Forwards to std::recursive_mutex: every lock() needs its own unlock().
 */
#include "devicelib/platform/KxWinMutex.h"

namespace ZoDor {

void KxWinMutex::lock() { mutex_.lock(); }

void KxWinMutex::unlock() { mutex_.unlock(); }

}  // namespace ZoDor
