/*
 * Each call is counted and may throw before the simulated port is touched, so a failing write
 * passes on none of its bytes.
 */
#include "tests/support/FaultyPort.h"

#include "devicelib/core/error/Exceptions.h"

namespace kxtest {

void FaultyPort::writeBuffer(const std::uint8_t* data, std::uint32_t length) {
    // With failingWrite_ 3, two writes pass and the third throws; 0 skips the counting.
    if (failingWrite_ != 0 && ++writes_ >= failingWrite_) {
        ZoDor::raise<ZoDor::CannotWriteToPortException>({L"FaultyPort -- ", L"write"});
    }
    port_.writeBuffer(data, length);
}

void FaultyPort::clearBuffers() {
    if (failingClear_ != 0 && ++clears_ >= failingClear_) {
        ZoDor::raise<ZoDor::CannotReadFromPortException>({L"FaultyPort -- ", L"clear"});
    }
    port_.clearBuffers();
}

}  // namespace kxtest
