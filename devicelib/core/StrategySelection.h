#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "devicelib/core/ModelTable.h"
#include "devicelib/core/StrategyContext.h"
#include "devicelib/core/StrategyFamily.h"
#include "devicelib/core/StrategyInterface.h"

namespace ZoDor {

// The family names chosen for all eight interfaces, indexed by StrategyInterface.
using StrategyFamilies = std::array<std::wstring_view, kStrategyInterfaceCount>;

// How a rule sets the maintenance strategies' no-protocol-version flag.
enum class NoVersionFlag { False, VersionIsZero };

inline constexpr std::uint16_t kAnyProtocolVersion = 0xFFFF;

// One line of a selection table: models of `groups` (no groups: every model) whose protocol
// version lies in [minVersion, maxVersion] get `family`.
template <class Interface>
struct StrategyRule {
    ModelGroups groups;
    std::uint16_t minVersion = 0;
    std::uint16_t maxVersion = kAnyProtocolVersion;
    const StrategyFamily<Interface>* family = nullptr;
    NoVersionFlag flag = NoVersionFlag::False;

    bool matches(std::uint8_t deviceType, std::uint16_t protocolVersion) const {
        return (groups.empty() || ModelTable::groupsOf(deviceType).intersects(groups)) &&
               protocolVersion >= minVersion && protocolVersion <= maxVersion;
    }
};

// The family a rule chose, with the maintenance flag it sets.
template <class Interface>
struct StrategyChoice {
    const StrategyFamily<Interface>* family = nullptr;
    bool noProtocolVersion = false;
};

// Which strategy family a device gets for each interface, from its device-type code (through
// the model groups of the ModelTable) and its protocol version. Each interface has a table of
// rules; the first matching rule wins, and the last rule of every table matches every model
// with the interface's null family. The rules refer to family objects, never to names.
//
// `Interface` is one of the eight strategy interfaces (StrategyInterface.h). Stateless; safe
// from any thread (the creators use only the port they are given).
class StrategySelection {
public:
    // The rules for `Interface`, in order.
    template <class Interface>
    static std::span<const StrategyRule<Interface>> rules();

    template <class Interface>
    static StrategyChoice<Interface> select(std::uint8_t deviceType, std::uint16_t protocolVersion);

    // Selects for context.deviceType and context.protocolVersion and creates the strategy
    // (owned by the caller), with the flag of the rule. A strategy that asks the device at once
    // asks context.port, when there is one; a query failure that it passes on leaves here.
    template <class Interface>
    static std::unique_ptr<Interface> create(StrategyContext context);

    template <class Interface>
    static const StrategyFamily<Interface>& nullFamily();

    // The names of the families chosen for all eight interfaces.
    static StrategyFamilies selectAll(std::uint8_t deviceType, std::uint16_t protocolVersion);
    // The class name of the interface's null strategy.
    static std::wstring_view nullFamily(StrategyInterface which);
    // A short name of the interface, for listings ("serial number", ...).
    static std::wstring_view interfaceName(StrategyInterface which);
};

template <class Interface>
StrategyChoice<Interface> StrategySelection::select(std::uint8_t deviceType,
                                                    std::uint16_t protocolVersion) {
    for (const StrategyRule<Interface>& rule : rules<Interface>()) {
        if (rule.matches(deviceType, protocolVersion)) {
            return {rule.family, rule.flag == NoVersionFlag::VersionIsZero && protocolVersion == 0};
        }
    }
    // Not reached: the last rule matches every model (checked where the rules are).
    return {&nullFamily<Interface>(), false};
}

template <class Interface>
std::unique_ptr<Interface> StrategySelection::create(StrategyContext context) {
    const StrategyChoice<Interface> choice =
        select<Interface>(context.deviceType, context.protocolVersion);
    context.noProtocolVersion = choice.noProtocolVersion;
    return choice.family->create(context);
}

template <class Interface>
const StrategyFamily<Interface>& StrategySelection::nullFamily() {
    return *rules<Interface>().back().family;
}

}  // namespace ZoDor
