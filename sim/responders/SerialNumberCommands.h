#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// Qdx and DiRevAz serial number: 0x41 reads it (answer frame 0x41 with the stored bytes,
// at most 254), 0x40 writes it (data: checksum, then 0 to 40 characters; the characters and
// the checksum must sum to 0 modulo 256). A good write is stored and acknowledged; a write
// with a wrong checksum or more than 40 characters changes nothing and is not answered.
class SerialNumberCommands final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
