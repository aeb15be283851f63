/*
 * Wraps a simulated port and forwards calls to it, while writes and buffer clears first pass a
 * counter that can turn them into exceptions. The two counters run independently and are not
 * reset, so once a limit is reached that operation keeps failing for the life of the object, while
 * reads and baud rate calls still go through.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "devicelib/port/SerialPort.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"

namespace kxtest {

// A simulated port that starts failing part-way: writes from the `failingWrite`-th on (1 =
// the first) throw CannotWriteToPortException, clearBuffers calls from the
// `failingClear`-th on throw CannotReadFromPortException; 0 = never. One thread.
class FaultyPort final : public ZoDor::SerialPort {
public:
    FaultyPort(kxsim::SimulatedDisplay& display, kxsim::PortSemantics semantics,
               unsigned failingWrite, unsigned failingClear)
        : port_(display, semantics), failingWrite_(failingWrite), failingClear_(failingClear) {}

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override;
    // Goes through writeBuffer so that a single byte also counts as one write towards
    // failingWrite_.
    void writeByte(std::uint8_t value) override { writeBuffer(&value, 1); }
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override {
        return port_.readBuffer(data, length);
    }
    std::uint8_t readByte() override { return port_.readByte(); }
    void clearBuffers() override;
    void setBaudRate(std::uint32_t rate) override { port_.setBaudRate(rate); }
    std::uint32_t getBaudRate() override { return port_.getBaudRate(); }
    bool canSwitchBaudRate() override { return port_.canSwitchBaudRate(); }
    ZoDor::PortType getPortType() override { return port_.getPortType(); }

    // Leaves out the data of writes that threw, since those never reached port_.
    std::vector<std::uint8_t> written() const { return port_.written(); }

private:
    kxsim::SimulatedPort port_;
    unsigned failingWrite_;
    unsigned failingClear_;
    unsigned writes_ = 0;
    unsigned clears_ = 0;
};

}  // namespace kxtest
