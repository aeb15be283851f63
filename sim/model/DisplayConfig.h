#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/model/DisplayState.h"
#include "sim/model/Misbehaviour.h"

namespace kxsim {

// Everything a simulated display is created from. A default-constructed config is a
// well-behaved code-84 display ("Vivanta", protocol version 1.3, serial "1084A1-24001",
// firmware 3.12 in normal mode, 40 cells); `forModel` gives the usual values of another model.
struct DisplayConfig {
    std::uint8_t deviceType = 84;
    // Major in the high byte; 0 = the display does not answer the version request.
    std::uint16_t protocolVersion = 0x0103;
    // Bytes as the display stores them, sent as they stand (a test may give more than the PC
    // accepts).
    std::string serialNumber = "1084A1-24001";
    FirmwareVersion firmware;
    bool bluetooth = false;
    std::optional<std::array<std::uint8_t, 20>> serviceInfo;
    int cellCount = 40;
    // EPROM loader: the address bits it confirms (1 = two flash banks).
    int epromAddressBits = 1;
    // IAP loader: time off USB after a restart (none: never back), and the version after a
    // complete upload.
    std::optional<std::uint32_t> restartMs = 1500;
    std::uint8_t uploadedMajor = 3;
    std::uint8_t uploadedMinor = 13;
    ProcessorUpdateSettings processorUpdate;

    // The files it starts with, its capacity and current folder included.
    DeviceFileStore files;
    unsigned maxFiles = 0;
    unsigned maxVellixTables = 9;
    std::optional<FileTransferFault> fileFault;
    // Table slots, PIN, battery and clock it starts with (default: as from the factory).
    MaintenanceState maintenance;

    Misbehaviour misbehaviour;
    // Deliver bytes at the line rate (11 bits per byte at the port's baud rate; HID input
    // reports 1 ms apart), for benchmarks. Off: answers are there at once.
    bool pacing = false;

    // The state a display of this config starts with.
    DisplayState initialState() const;

    // The usual values of model `code`: cell count from the model table, a protocol version
    // that model's firmware reports, a serial number in that model's format (12 characters;
    // 8 for code 144), firmware 3.12 in normal mode, no Bluetooth, no service record; an
    // EPROM loader with two flash banks (the Nova models 54 and 56: all three address bits).
    static DisplayConfig forModel(std::uint8_t code);
};

}  // namespace kxsim
