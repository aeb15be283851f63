#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/model/FlashMemory.h"

namespace kxsim {

// The loader in the EPROM of the older displays. Its flash holds bank b at b * 0x10000.
struct EpromLoaderState {
    bool active = false;     // the EPROM loader runs (after the EPROM switch)
    int addressBits = 1;     // address bits the loader confirms; 2^bits banks
    std::uint8_t bank = 0;   // as the address bits select it
    bool uploading = false;  // from the begin-upload command to the end-of-file record
    std::uint32_t base = 0;  // from address records
    unsigned recordsAccepted = 0;
    unsigned recordsRefused = 0;
    unsigned uploadsCompleted = 0;  // end-of-file records accepted
    unsigned flashSwitches = 0;     // times the new firmware was started
    FlashMemory flash;
};

// The IAP loader of the USB displays (the firmware mode byte tells whether it runs).
struct IapLoaderState {
    bool locked = true;
    bool erased = false;
    bool uploading = false;  // from begin-hex-upload to end or abort
    bool endOfFileSeen = false;
    // The flash holds a whole firmware: false from an erase until an upload's end.
    bool complete = true;
    // That firmware came by an upload (the display then runs the uploaded version).
    bool uploaded = false;
    std::uint32_t base = 0;
    // How long the display is off USB after a restart; none: it never comes back.
    std::optional<std::uint32_t> restartMs = 1500;
    // The firmware version the display reports after a complete upload.
    std::uint8_t uploadedMajor = 3;
    std::uint8_t uploadedMinor = 13;
    unsigned restarts = 0;
    unsigned recordsAccepted = 0;
    unsigned recordsRefused = 0;
    FlashMemory flash;
};

// How the display's firmware programs a secondary processor from a stored file.
struct ProcessorUpdateSettings {
    std::vector<std::uint8_t> progress = {10, 40, 90};  // the progress reports' values
    std::uint32_t reportIntervalMs = 500;               // between start and each report
    // The final report's result code; none: 0, or 2 without the file, 1 for an empty one.
    std::optional<std::uint8_t> resultCode;
};

// What a secondary processor was last programmed with.
struct SecondaryProcessorState {
    std::vector<std::uint8_t> firmware;
    unsigned updates = 0;
};

// The braille processor (index 0) and the USB processor (index 1).
using SecondaryProcessorStates = std::array<SecondaryProcessorState, 2>;

}  // namespace kxsim
