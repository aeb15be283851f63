#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/model/DeviceFileStore.h"
#include "sim/model/LoaderState.h"
#include "sim/model/MonitorState.h"

namespace kxsim {

struct FirmwareVersion {
    std::uint8_t major = 3;
    std::uint8_t minor = 12;
    std::uint8_t mode = 1;  // 0 IAP loader, 1 normal operation
};

// What a display knows about itself. Answers are built from it, and commands from the PC
// (serial-number write, service-information write) change it. Later protocol families add
// their own members (flash banks, file system, braille table slots, clock, PIN, battery,
// monitor content).
struct DisplayState {
    std::uint8_t deviceType = 0;
    std::uint16_t protocolVersion = 0;  // 0 = the version request is not answered
    std::string serialNumber;           // one char per byte
    FirmwareVersion firmware;
    bool bluetooth = false;
    // The stored 20-byte service-information record; none stored yet when empty.
    std::optional<std::array<std::uint8_t, 20>> serviceInfo;
    int cellCount = 0;
    DeviceFileStore files;
    MonitorState monitor;
    EpromLoaderState eprom;
    IapLoaderState iap;
    ProcessorUpdateSettings processorUpdate;
    SecondaryProcessorStates processors;
};

}  // namespace kxsim
