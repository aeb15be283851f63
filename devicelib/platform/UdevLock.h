#pragma once

#include <mutex>

namespace ZoDor {

// libudev keeps process-wide state of its own that it does not guard (seen as data races when
// parallel probes enumerate at once), so every use of it in this library takes this lock for
// as long as its udev context lives. Enumeration is short; nothing waits while holding it.
std::unique_lock<std::mutex> lockUdev();

}  // namespace ZoDor
