#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "devicelib/core/ServiceDate.h"

namespace ZoDor {

// The service-information record a display keeps about itself. The record only carries the
// values; their meaning is the device's. A plain value type.
class ServiceInfo {
public:
    static constexpr std::size_t kStreamSize = 20;
    using Stream = std::array<std::uint8_t, kStreamSize>;

    std::uint8_t code = 1;  // 1 to 255; a stream with code 0 is corrupted
    std::uint16_t number = 0;
    ServiceDate date1;  // always present
    std::uint8_t value5 = 0;
    std::optional<ServiceDate> date2;
    std::optional<ServiceDate> date3;
    std::optional<ServiceDate> date4;
    std::uint8_t value12 = 0;
    std::optional<ServiceDate> date5;
    bool flag = false;
    std::uint8_t state = 0;  // 0, 1 or 2

    // Fills the record from the first 20 bytes of `bytes`. Throws WrongStreamSize when fewer
    // than 20 bytes are given and ServiceInfoCorrupted when byte 0 or any of bytes 16 to 19
    // says the stream is not a record; the record is unchanged then.
    void readObject(const std::uint8_t* bytes, std::size_t length);
    // The 20-byte stream of the record.
    Stream writeObject() const;

    friend bool operator==(const ServiceInfo&, const ServiceInfo&) = default;
};

}  // namespace ZoDor
