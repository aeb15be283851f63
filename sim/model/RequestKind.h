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
// The file protocols.
inline constexpr std::string_view kFileCommand = "file-command";  // ACK + command byte
inline constexpr std::string_view kFileFrame = "file-frame";      // the answer to a frame
inline constexpr std::string_view kFileBlock = "file-block";      // what the display sends
inline constexpr std::string_view kDiskSpace = "disk-space";      // the GET_DISK_SPACE values
inline constexpr std::string_view kSpeedSwitch = "speed-switch";  // extended 0x0D
inline constexpr std::string_view kVellixAck = "vellix-ack";      // Vellix ACK or NAK
}  // namespace request

}  // namespace kxsim
