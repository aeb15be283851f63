#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/model/DeviceFileStore.h"
#include "sim/model/FileTransferFault.h"
#include "sim/model/LoaderState.h"
#include "sim/model/MaintenanceState.h"
#include "sim/model/MonitorState.h"
#include "sim/model/SerialLine.h"

namespace kxsim {

// A braille table a Vellix display keeps by name.
struct VellixBrailleTable {
    std::string name;  // eight bytes, blank-filled, as sent
    std::array<std::uint8_t, 256> patterns{};
};

struct FirmwareVersion {
    std::uint8_t major = 3;
    std::uint8_t minor = 12;
    std::uint8_t mode = 1;  // 0 IAP loader, 1 normal operation
};

// What a display knows about itself. Answers are built from it, and commands from the PC
// (serial-number write, service-information write, the maintenance commands) change it.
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
    // Files the display takes at most (0: as many as fit); Vellix displays count them.
    unsigned maxFiles = 0;
    std::vector<VellixBrailleTable> vellixTables;
    unsigned maxVellixTables = 9;
    // How long a Vellix display takes to delete its flash memory before it acknowledges.
    std::uint32_t flashEraseMs = 600;
    // Braille table slots, Bluetooth PIN, battery, clock, mass-storage lock.
    MaintenanceState maintenance;
    // The next fault of the file protocols, if any (it strikes once).
    std::optional<FileTransferFault> fileFault;
    // The display's UART behind a serial bridge.
    SerialLine line;
};

}  // namespace kxsim
