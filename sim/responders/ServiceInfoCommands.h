#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The service-information record: 0x30 with 20 data bytes stores it and is acknowledged;
// 0x31 answers the stored record in a 0x31 frame (25 bytes). A display that has no record
// yet refuses the read with 0xFE, device-type code. The display stores the bytes as they
// come: judging the record is the PC's business.
//
// Some models know these commands only from protocol version 2 on; below it they ignore them.
class ServiceInfoCommands final : public ExtendedCommandSet {
public:
    explicit ServiceInfoCommands(bool fromVersion2 = false) : fromVersion2_(fromVersion2) {}

    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;

private:
    bool fromVersion2_;
};

}  // namespace kxsim
