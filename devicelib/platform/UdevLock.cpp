/*
 * Hands out the one process-wide mutex that guards udev use.
 */
#include "devicelib/platform/UdevLock.h"

namespace ZoDor {

std::unique_lock<std::mutex> lockUdev() {
    static std::mutex udevMutex;
    return std::unique_lock<std::mutex>(udevMutex);
}

}  // namespace ZoDor
