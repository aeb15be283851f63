#pragma once

#include <cstdint>

namespace ZoDor {

// The steps of a firmware upload, reported through FirmwareUploadProgressSink::onStep.
enum class UploadStep : std::uint32_t {
    CountingFirmwareFiles = 0,
    LookingForTargetDevice = 1,
    SwitchingToEpromMode = 2,
    CountingFlashBanks = 3,
    ErasingFlashMemory = 4,
    SwitchingToFlashMode = 5,
    SendingFirmwareData = 6,
    SwitchingFlashBank = 7,
    SendingWordListFiles = 8,  // reported by the application only
};

}  // namespace ZoDor
