#pragma once

#include <string_view>

namespace kxsim {

// Names of the requests a display answers. Misbehaviour can be limited to some of them, and
// kestrix-sim accepts them on its command line, so they are stable, lower-case words.
namespace request {
inline constexpr std::string_view kIdentify = "identify";                    // 0xFF
inline constexpr std::string_view kProtocolVersion = "protocol-version";     // 0x0C
inline constexpr std::string_view kInfoMode = "info-mode";                   // 0xAE
inline constexpr std::string_view kInfoQuery = "info";                       // "INFO N"
inline constexpr std::string_view kSerialNumber = "serial";                  // extended 0x41
inline constexpr std::string_view kSetSerialNumber = "set-serial";           // extended 0x40
inline constexpr std::string_view kFirmwareVersion = "firmware-version";     // extended 0xC2
inline constexpr std::string_view kBluetooth = "bluetooth";                  // extended 0xC1
inline constexpr std::string_view kServiceInfoWrite = "service-info-write";  // extended 0x30
inline constexpr std::string_view kServiceInfoRead = "service-info-read";    // extended 0x31
inline constexpr std::string_view kVellixSerialNumber = "vellix-serial";     // 0x05 0x05
// Monitor mode: the answers to its requests, and what the display sends on its own.
inline constexpr std::string_view kMonitorStart = "monitor-start";      // 0x07 / 0x05 0x07
inline constexpr std::string_view kMonitorSwitch = "monitor-switch";    // extended 0x0B
inline constexpr std::string_view kRdx = "rdx";                         // extended 0x50
inline constexpr std::string_view kMonitorSync = "monitor-sync";        // Plakon synchronisation
inline constexpr std::string_view kMonitorContent = "monitor-content";  // a display line
inline constexpr std::string_view kMonitorEvent = "monitor-event";      // a reading position
// The EPROM loader and the switches into it and out of it.
inline constexpr std::string_view kEpromSwitch = "eprom-switch";          // "EPROMUmschaltung "
inline constexpr std::string_view kLoaderAttention = "loader-attention";  // 0xAE in the loader
inline constexpr std::string_view kLoaderInfo = "loader-info";            // "INFO "
inline constexpr std::string_view kAddressBit = "address-bit";            // O U 2 3 5 6
inline constexpr std::string_view kEpromErase = "eprom-erase";            // "L"
inline constexpr std::string_view kBeginUpload = "begin-upload";          // 0xAD
inline constexpr std::string_view kEpromRecord = "eprom-record";          // ":..."
inline constexpr std::string_view kFlashSwitch = "flash-switch";          // "FLASHUmschaltung "
// The IAP loader (extended packets).
inline constexpr std::string_view kIapRestart = "iap-restart";  // 0x99
inline constexpr std::string_view kIapLock = "iap-lock";        // 0x4A
inline constexpr std::string_view kIapErase = "iap-erase";      // 0x4B
inline constexpr std::string_view kIapBegin = "iap-begin";      // 0x4C
inline constexpr std::string_view kIapRecord = "iap-record";    // 0x4D
inline constexpr std::string_view kIapEnd = "iap-end";          // 0x4E
inline constexpr std::string_view kIapAbort = "iap-abort";      // 0x4F
// The secondary-processor update (extended 0x5A and the reports that follow it).
inline constexpr std::string_view kProcessorStart = "processor-start";
inline constexpr std::string_view kProcessorReport = "processor-report";
// The file protocols.
inline constexpr std::string_view kFileCommand = "file-command";  // ACK + command byte
inline constexpr std::string_view kFileFrame = "file-frame";      // the answer to a frame
inline constexpr std::string_view kFileBlock = "file-block";      // what the display sends
inline constexpr std::string_view kDiskSpace = "disk-space";      // the GET_DISK_SPACE values
inline constexpr std::string_view kSpeedSwitch = "speed-switch";  // extended 0x0D
inline constexpr std::string_view kVellixAck = "vellix-ack";      // Vellix ACK or NAK
// The maintenance commands. Braille table slots and the mass-storage lock (BrailleSystem
// command bytes; the whole answer to each, ACK and command included, is one answer).
inline constexpr std::string_view kUsedTables = "used-tables";        // 0x0F
inline constexpr std::string_view kActivateTable = "activate-table";  // 0x44, and the slot frame
inline constexpr std::string_view kTableNames = "table-names";        // 0x45
inline constexpr std::string_view kMassStorage = "mass-storage";      // 0x70, 0x71, 0x72
// In extended packets.
inline constexpr std::string_view kSetPin = "set-pin";            // extended 0x46
inline constexpr std::string_view kGetPin = "get-pin";            // extended 0x47
inline constexpr std::string_view kBattery = "battery";           // extended 0x42
inline constexpr std::string_view kBatteryTest = "battery-test";  // extended 0x43
inline constexpr std::string_view kSetClock = "set-clock";        // extended 0x44
inline constexpr std::string_view kGetClock = "get-clock";        // extended 0x45
// Vellix: the acknowledgement of 0x05 0x03 once the flash memory is erased.
inline constexpr std::string_view kFlashDelete = "flash-delete";
}  // namespace request

}  // namespace kxsim
