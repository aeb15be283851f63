#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kxsim {

// What a display of one device-type code speaks, beside identification (every code) and the
// protocol-version request (every code whose configured version is not 0).
enum class Family : std::uint32_t {
    None = 0,
    InfoMode = 1U << 0,                 // 0xAE, "INFO N" serial-number query
    ExtendedSerialNumber = 1U << 1,     // extended 0x41 read and 0x40 write
    ExtendedFirmwareVersion = 1U << 2,  // extended 0xC2
    ExtendedBluetooth = 1U << 3,        // extended 0xC1
    ServiceInfo = 1U << 4,              // extended 0x30 write and 0x31 read
    ServiceInfoFromVersion2 = 1U << 5,  // as ServiceInfo, only while the protocol version is >= 2
    Vellix = 1U << 6,                   // 0x05 command pairs (0x05 0x07: monitor stream)
    DiRevAzMonitor = 1U << 7,           // extended 0x07, 0x0B, 0x50 and the 0x1B/0x55 stream
    PlakonMonitor = 1U << 8,            // 0x0B switch, extended 0x07/0x0A, the text stream
    EpromLoader = 1U << 9,              // the EPROM switch and the loader behind it
    IapLoader = 1U << 10,               // extended 0x99 and 0x4A-0x4F
    SecondaryProcessors = 1U << 11,     // extended 0x5A and its reports
    // The file protocols (see FileProtocol.h) and, from the 20010 generation on, the speed
    // switch in an extended packet.
    BrailleSystemFiles = 1U << 12,  // the BrailleSystem generation by protocol version
    DiRevAzFiles = 1U << 13,        // DiRevAz from version 1.01 on, 20010 below
    DiRevAzFolderFiles = 1U << 14,  // DiRevAz with the folder list from version 0.01 on
    // The maintenance commands (see MaintenanceProtocol.h).
    BrailleSystemTables = 1U << 15,  // table slots over the BrailleSystem command bytes
    DiRevAzMaintenance = 1U << 16,   // table slots, mass-storage lock, PIN, battery, clock
    QdxService = 1U << 17,           // PIN and battery in extended packets
};

constexpr Family operator|(Family a, Family b) {
    return static_cast<Family>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool hasFamily(Family set, Family f) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(f)) != 0;
}

// One row of the simulator's own model table.
struct ModelInfo {
    std::uint8_t code;
    std::string_view name;
    int cells;
    Family families;
    // The protocol version the model's current firmware reports; 0 = it does not answer.
    std::uint16_t usualProtocolVersion;
};

// The simulator's model table, written independently of the library's. Pure data, thread-safe.
class ModelTable {
public:
    // Every known device-type code, ascending.
    static const std::vector<ModelInfo>& all();

    // The row of `code`; an unknown code gives a row with an empty name, 0 cells and no
    // families (such a display still answers identification and, if configured, the version).
    static ModelInfo lookup(std::uint8_t code);

    // The codes whose model name equals `name` exactly (several codes share "Tessano 24").
    static std::vector<std::uint8_t> codesNamed(std::string_view name);

    // USB product ids: native HID displays and serial bridges.
    static bool isNativeProductId(std::uint16_t productId);
    static bool isBridgeProductId(std::uint16_t productId);

    // The product id a display of `code` has on USB: the id equal to the code when that id is
    // supported, otherwise the first serial-bridge id (0x0003), so that any code can be put
    // on USB.
    static std::uint16_t defaultProductId(std::uint8_t code);
};

}  // namespace kxsim
