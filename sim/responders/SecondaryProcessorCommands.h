#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The update of a secondary processor by the display's firmware, from a file the PC stored on
// the display first (DisplayState::files):
//
//   0x5A target name   target 1 = the braille processor, 2 = the USB processor; the name one
//                      byte per character. Any other target is refused (0x7E -> 0x15).
//
// An accepted start is acknowledged; then, one report every reportIntervalMs, the progress
// reports 0x79, code, 0x03, 0x5B ("["), target, percent, 0x16 and the final report with 0x5C
// ("\") and the result code: 0 when the processor was programmed (its firmware is then the
// file's content), 2 when there is no such file, 1 when it is empty, or the configured code
// (ProcessorUpdateSettings). Without the file, or with a failure code, no progress is reported.
class SecondaryProcessorCommands final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
