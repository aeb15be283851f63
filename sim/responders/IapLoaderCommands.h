#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The IAP loader of the USB displays and the restart that leads into it. Each command is
// answered with the acknowledgement, or refused (0x7E replaced by 0x15):
//
//   0x99 mode  restart: 1 into the IAP loader, 0 into the firmware (the loader again when no
//              complete firmware was written). The display drops off the line after the
//              answer and comes back after its restart time (IapLoaderState::restartMs).
//   0x4A lock  the loader only: 0 unlocks, 1 locks the flash (kept over restarts).
//   0x4B       erase: the loader, unlocked.
//   0x4C       begin-hex-upload: the loader, unlocked, erased.
//   0x4D text  one record (an Intel HEX record's text): during an upload, well formed with a
//              right checksum, not after the end-of-file record; written into the flash.
//   0x4E       end-hex-upload: after the end-of-file record; the firmware is complete.
//   0x4F       abort-hex-upload: always; what was written is not a complete firmware.
//
// A command with data of the wrong length is taken and not answered.
class IapLoaderCommands final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
