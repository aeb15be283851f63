#pragma once

#include <cstdint>

#include "devicelib/port/PortType.h"

namespace ZoDor {

// The byte channel to one display; the only thing of a port that protocol code sees.
//
// A port is open from construction to destruction and is used by one thread at a time (the
// device facade serialises access). Failures are PortException subclasses.
//
// Reads differ by kind, and protocol code must handle both:
//  - COM ports: readBuffer returns the count that arrived in time and throws
//    CannotReadFromPortException when nothing arrived; readByte throws when no byte came.
//  - USB-HID ports never throw on reads: a short count, or 0 from readByte, means nothing
//    arrived.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Writes all bytes or throws CannotWriteToPortException.
    virtual void writeBuffer(const std::uint8_t* data, std::uint32_t length) = 0;
    virtual std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) = 0;
    virtual std::uint8_t readByte() = 0;
    virtual void writeByte(std::uint8_t value) = 0;
    // Discards everything not yet read or sent.
    virtual void clearBuffers() = 0;
    // Throws ErrorOnInitializationException when the rate cannot be applied.
    virtual void setBaudRate(std::uint32_t rate) = 0;
    // The rate last requested.
    virtual std::uint32_t getBaudRate() = 0;
    // Whether a strategy may move the device to another baud rate over this port.
    virtual bool canSwitchBaudRate() = 0;
    virtual PortType getPortType() = 0;

protected:
    SerialPort() = default;
    SerialPort(const SerialPort&) = default;
    SerialPort& operator=(const SerialPort&) = default;
};

}  // namespace ZoDor
