/*
 * Holds the simulator's fixed model data: one row per device-type code, and two lists of USB
 * product ids. The family constants at the top bundle the protocol flags that related models
 * share, and the rows refer to them. Lookups scan the rows in order, while the product id
 * functions use only the id lists, so a new model may need an entry in both places.
 */
#include "sim/model/ModelTable.h"

#include <algorithm>
#include <array>

namespace kxsim {
namespace {

// The USB models update their firmware in their IAP loader, the older ones in the EPROM's.
constexpr Family kUsbLoader = Family::IapLoader | Family::SecondaryProcessors;
constexpr Family kQdx = Family::ExtendedSerialNumber | Family::ExtendedFirmwareVersion |
                        Family::ExtendedBluetooth | Family::ServiceInfo | kUsbLoader |
                        Family::QdxService;
constexpr Family kDiRevAz = Family::ExtendedSerialNumber | Family::ExtendedFirmwareVersion |
                            Family::ServiceInfo | Family::DiRevAzMonitor | kUsbLoader |
                            Family::DiRevAzMaintenance;
// The two DiRevAz groups differ only in their file protocol flag; a change to kDiRevAz reaches
// both.
constexpr Family kDiRevAzFirst = kDiRevAz | Family::DiRevAzFiles;
constexpr Family kDiRevAzLater = kDiRevAz | Family::DiRevAzFolderFiles;
// ServiceInfoFromVersion2 takes the place of ServiceInfo here, since setting the plain flag as
// well would lift the version condition.
constexpr Family kBrailleSystem = Family::InfoMode | Family::ServiceInfoFromVersion2 |
                                  Family::PlakonMonitor | Family::EpromLoader |
                                  Family::BrailleSystemFiles | Family::BrailleSystemTables;
constexpr Family kInfoModeWithServiceInfo = Family::InfoMode | Family::ServiceInfo;

// Keep the codes ascending and unique: all() promises the order, and lookup() stops at the first
// match. Names may repeat or be empty.
const std::vector<ModelInfo> kModels = {
    {1, "Tessano 24", 0, Family::None, 0},
    {2, "Tessano 24", 0, Family::None, 0},
    {4, "Pelion", 0, Family::EpromLoader, 0},
    {5, "Corvelle", 40, kBrailleSystem, 2},
    {50, "RDX Navora", 16, Family::InfoMode | Family::EpromLoader, 0},
    // 51 speaks the Qdx serial and service exchanges but has no Bluetooth variant query.
    {51, "Zelo 16", 16,
     Family::ExtendedSerialNumber | Family::ServiceInfo | kUsbLoader | Family::QdxService, 0x0100},
    {53, "Keyloom", 0, Family::EpromLoader, 0},
    {54, "Tessano Nova 64", 64, kInfoModeWithServiceInfo | Family::EpromLoader, 0},
    {56, "Tessano Nova 88", 88, kInfoModeWithServiceInfo | Family::EpromLoader, 0},
    {58, "Tessano Linka 88", 88, kInfoModeWithServiceInfo | Family::EpromLoader, 0},
    {68, "Eloria", 40, kInfoModeWithServiceInfo, 0},
    {84, "Vivanta", 40, kDiRevAzFirst, 0x0103},
    {85, "Linkara", 40, kDiRevAzFirst, 0x0103},
    {97, "Rilavo", 16, kDiRevAzLater, 0x0102},
    {100, "Solvina", 40, kDiRevAzLater, 0x0102},
    {114, "Mirabel", 20, kBrailleSystem, 2},
    {116, "Lumira 40", 40, kBrailleSystem, 2},
    {120, "Lumira 80", 80, kBrailleSystem, 2},
    {128, "Tessano 24", 20, Family::None, 0},
    {129, "Planova 16", 16, kQdx, 0x0100},
    {130, "Planova 20", 24, kQdx, 0x0100},
    {131, "Planova 32", 32, kQdx, 0x0100},
    {132, "Planova 40", 40, kQdx, 0x0100},
    {134, "Planova 64", 64, kQdx, 0x0100},
    {135, "Planova 80", 80, kQdx, 0x0100},
    {136, "Tessano 84", 80, Family::None, 0},
    {137, "Tessano 24", 40, Family::None, 0},
    {138, "Planova 48", 48, kQdx, 0x0100},
    {139, "Planova 160", 160, kQdx, 0x0100},
    {140, "Planova 84", 84, kQdx, 0x0100},
    {144, "", 8, Family::Vellix, 0},
};

// Each id here equals the device-type code of a row above, for example 0x0084 for code 132.
constexpr std::array<std::uint16_t, 13> kNativeIds = {0x0033, 0x0054, 0x0055, 0x0061, 0x0064,
                                                      0x0081, 0x0082, 0x0083, 0x0084, 0x0086,
                                                      0x0087, 0x008A, 0x008B};
// 0x0003 must stay first, because defaultProductId() falls back to the front element. It is the
// one id here without a row in the model table.
constexpr std::array<std::uint16_t, 12> kBridgeIds = {
    0x0003, 0x0005, 0x0032, 0x0036, 0x0038, 0x003A, 0x0044, 0x0072, 0x0074, 0x0078, 0x008C, 0x0090};

template <std::size_t N>
bool contains(const std::array<std::uint16_t, N>& ids, std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

const std::vector<ModelInfo>& ModelTable::all() { return kModels; }

ModelInfo ModelTable::lookup(std::uint8_t code) {
    for (const ModelInfo& m : kModels) {
        if (m.code == code) {
            return m;
        }
    }
    // The asked code is kept in the row, so code 3 gives {3, "", 0, None, 0}. An empty name alone
    // does not mark an unknown code, as the row of 144 has one too.
    return {code, "", 0, Family::None, 0};
}

std::vector<std::uint8_t> ModelTable::codesNamed(std::string_view name) {
    std::vector<std::uint8_t> codes;
    for (const ModelInfo& m : kModels) {
        // Without the empty check, an empty name would match the unnamed row and return 144.
        // "Tessano 24" gives 1, 2, 128 and 137.
        if (!name.empty() && m.name == name) {
            codes.push_back(m.code);
        }
    }
    return codes;
}

bool ModelTable::isNativeProductId(std::uint16_t productId) {
    return contains(kNativeIds, productId);
}

bool ModelTable::isBridgeProductId(std::uint16_t productId) {
    return contains(kBridgeIds, productId);
}

std::uint16_t ModelTable::defaultProductId(std::uint8_t code) {
    // Code 132 is 0x84, a native id, and 114 is 0x72, a bridge id, so both are returned unchanged.
    // Code 136 is 0x88, in neither list, and becomes 0x0003.
    if (isNativeProductId(code) || isBridgeProductId(code)) {
        return code;
    }
    return kBridgeIds.front();
}

}  // namespace kxsim
