#pragma once

#include <cstdint>

namespace kxsim {

// Bits per byte on the displays' 8-O-1 line: start, 8 data, parity, stop.
inline constexpr std::uint32_t kBitsPerByte = 11;
// A HID display delivers one input report per millisecond.
inline constexpr std::uint64_t kHidReportIntervalMicros = 1000;

// Microseconds one byte takes on the line at `baud` (a rate of 0 counts as 19200).
constexpr std::uint64_t byteTimeMicros(std::uint32_t baud) {
    const std::uint64_t rate = baud == 0 ? 19200 : baud;
    return (kBitsPerByte * 1000000ULL + rate / 2) / rate;
}

// Microseconds one HID report of `count` payload bytes takes: a report interval, or on a
// serial bridge the time the bytes need on the line behind it, whichever is longer.
constexpr std::uint64_t hidReportMicros(std::size_t count, bool serialBridge, std::uint32_t baud) {
    const std::uint64_t line = serialBridge ? count * byteTimeMicros(baud) : 0;
    return line > kHidReportIntervalMicros ? line : kHidReportIntervalMicros;
}

}  // namespace kxsim
