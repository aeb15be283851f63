/*
 * Collects line bytes, dropping what arrives past the limit.
 */
#include "devicelib/monitor/MonitorTextLine.h"

namespace ZoDor {

void MonitorTextLine::append(std::uint8_t byte) {
    if (bytes_.size() < kMaxLength) {
        bytes_.push_back(byte);
    }
}

}  // namespace ZoDor
