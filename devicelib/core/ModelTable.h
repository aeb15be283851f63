#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ZoDor {

class DeviceNameSource;

// The model groups by which the strategy selection chooses protocol families. A model may
// belong to several; a rule names the groups it applies to.
enum class ModelGroup : std::uint16_t {
    Vellix = 1U << 0,
    BrailleSystem = 1U << 1,  // BrailleSystem file transfer, maintenance and monitor
    DiRevAzEarly = 1U << 2,   // DiRevAz models whose file transfer follows the version
    DiRevAzLate = 1U << 3,    // DiRevAz models with the version-102 transfer from any version
    Qdx = 1U << 4,            // Qdx serial number and maintenance
    Planova = 1U << 5,        // the Planova models
    InfoMode = 1U << 6,       // the serial number of INFO mode
    EpromLoader = 1U << 7,    // firmware through the EPROM-mode loader
    ServiceInfo = 1U << 8,    // service information at any protocol version
};

// A set of model groups.
class ModelGroups {
public:
    constexpr ModelGroups() = default;
    constexpr ModelGroups(ModelGroup group) : bits_(static_cast<std::uint16_t>(group)) {}

    constexpr bool empty() const { return bits_ == 0; }
    // Whether the two sets share a group.
    constexpr bool intersects(ModelGroups other) const { return (bits_ & other.bits_) != 0; }
    constexpr bool contains(ModelGroup group) const { return intersects(group); }

    friend constexpr ModelGroups operator|(ModelGroups a, ModelGroups b) {
        ModelGroups result;
        result.bits_ = static_cast<std::uint16_t>(a.bits_ | b.bits_);
        return result;
    }
    friend constexpr bool operator==(ModelGroups, ModelGroups) = default;

private:
    std::uint16_t bits_ = 0;
};

constexpr ModelGroups operator|(ModelGroup a, ModelGroup b) {
    return ModelGroups(a) | ModelGroups(b);
}

// The models the library knows, by device-type code: name, number of braille cells and the
// model groups. Immutable data; safe from any thread.
class ModelTable {
public:
    struct Entry {
        std::uint8_t code;
        std::wstring_view name;  // empty when the name comes from a DeviceNameSource
        int cells;
        ModelGroups groups;
        bool nameFromSource = false;
    };

    // The entry of `code`, or null for a code the table does not know.
    static const Entry* find(std::uint8_t code);
    static std::span<const Entry> entries();

    // The model name; "" for an unknown code. For the model whose name the table does not
    // hold, the name is asked of `nameSource` (null gives "").
    static std::wstring deviceName(std::uint8_t code, const DeviceNameSource* nameSource);
    // 0 for an unknown code.
    static int numberOfCells(std::uint8_t code);
    // The Planova group.
    static bool isPlanova(std::uint8_t code);
    // No groups for an unknown code.
    static ModelGroups groupsOf(std::uint8_t code);
};

}  // namespace ZoDor
