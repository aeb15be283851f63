/*
 * Holds the constant tables that turn a model's groups and its protocol version into a strategy
 * family for each interface. The family objects come first, pairing a class name with a creator;
 * the rules point at them, and compile-time checks prove that a search of a table always finds a
 * family. StrategySelection::rules() hands a table to select() in the header, which walks it from
 * the top; create() then calls the chosen family's creator, while selectAll() only reads the
 * names. Nothing here changes at run time, so the order of the lines in a table is part of the
 * decision.
 */
#include "devicelib/core/StrategySelection.h"

#include "devicelib/core/DiRevAzFirmwareVersionRequestStrategy.h"
#include "devicelib/core/DiRevAzIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/DiRevAzSerialNumberRequestStrategy.h"
#include "devicelib/core/InfoModeSerialNumberRequestStrategy.h"
#include "devicelib/core/NoDeviceMaintenanceStrategy.h"
#include "devicelib/core/NoFileTransferStrategy.h"
#include "devicelib/core/NoFirmwareUploadStrategy.h"
#include "devicelib/core/NoFirmwareVersionRequestStrategy.h"
#include "devicelib/core/NoIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/NoMonitorModeStrategy.h"
#include "devicelib/core/NoSerialNumberRequestStrategy.h"
#include "devicelib/core/NoServiceInfoMaintenanceStrategy.h"
#include "devicelib/core/QdxSerialNumberRequestStrategy.h"
#include "devicelib/core/ServiceInfoAwareDeviceMaintenanceStrategy.h"
#include "devicelib/core/VellixSerialNumberRequestStrategy.h"
#include "devicelib/firmware/DiRevAzFirmwareUploadStrategy.h"
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"
#include "devicelib/monitor/DiRevAzMonitorModeStrategy.h"
#include "devicelib/monitor/PlakonMonitorModeStrategy.h"
#include "devicelib/monitor/VellixMonitorModeStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2000FileTransferStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2000MaintenanceStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion20010FileTransferStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion20010MaintenanceStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2005FileTransferStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2005MaintenanceStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion428MaintenanceStrategy.h"
#include "devicelib/transfer/DiRevAzFileTransferStrategy.h"
#include "devicelib/transfer/DiRevAzMaintenanceStrategy.h"
#include "devicelib/transfer/DiRevAzVersion102FileTransferStrategy.h"
#include "devicelib/transfer/DiRevAzVersion103MaintenanceStrategy.h"
#include "devicelib/transfer/QdxMaintenanceStrategy.h"
#include "devicelib/transfer/VellixFileTransferStrategy.h"
#include "devicelib/transfer/VellixMaintenanceStrategy.h"

namespace ZoDor {

namespace {

// ---- The families --------------------------------------------------------------------------
// One object per protocol family: its class name and its creator. A family whose class is not
// part of the library yet is `notBuiltYet`; when the class lands, that one line gets its
// creator (makeStrategy, makeForDeviceType, makeForDeviceTypeAndFlag or makeForDevice, after
// the class's constructor) and the class's header is included above.

using ServiceInfoFamily = StrategyFamily<ServiceInfoMaintenanceStrategy>;
// The tables store the address of a family object, and the checks below compare addresses, not
// names, so each family must stay one namespace-scope object.
constexpr ServiceInfoFamily kServiceInfoAwareDeviceMaintenance{
    L"ServiceInfoAwareDeviceMaintenanceStrategy",
    &makeForDeviceType<ServiceInfoAwareDeviceMaintenanceStrategy>};
constexpr ServiceInfoFamily kNoServiceInfoMaintenance{
    L"NoServiceInfoMaintenanceStrategy", &makeStrategy<NoServiceInfoMaintenanceStrategy>};

using SerialNumberFamily = StrategyFamily<SerialNumberRequestStrategy>;
constexpr SerialNumberFamily kVellixSerialNumberRequest{
    L"VellixSerialNumberRequestStrategy", &makeStrategy<VellixSerialNumberRequestStrategy>};
constexpr SerialNumberFamily kInfoModeSerialNumberRequest{
    L"InfoModeSerialNumberRequestStrategy", &makeStrategy<InfoModeSerialNumberRequestStrategy>};
constexpr SerialNumberFamily kDiRevAzSerialNumberRequest{
    L"DiRevAzSerialNumberRequestStrategy", &makeForDeviceType<DiRevAzSerialNumberRequestStrategy>};
constexpr SerialNumberFamily kQdxSerialNumberRequest{
    L"QdxSerialNumberRequestStrategy", &makeForDeviceType<QdxSerialNumberRequestStrategy>};
constexpr SerialNumberFamily kNoSerialNumberRequest{L"NoSerialNumberRequestStrategy",
                                                    &makeStrategy<NoSerialNumberRequestStrategy>};

using FirmwareUploadFamily = StrategyFamily<FirmwareUploadStrategy>;
// The two families that really upload are made for a device and point back to it, which is why a
// copied StrategySet leaves its firmware upload place empty.
constexpr FirmwareUploadFamily kEpromVersion11FirmwareUpload{
    L"EpromVersion11FirmwareUploadStrategy", &makeForDevice<EpromVersion11FirmwareUploadStrategy>};
constexpr FirmwareUploadFamily kDiRevAzFirmwareUpload{
    L"DiRevAzFirmwareUploadStrategy", &makeForDevice<DiRevAzFirmwareUploadStrategy>};
constexpr FirmwareUploadFamily kNoFirmwareUpload{L"NoFirmwareUploadStrategy",
                                                 &makeStrategy<NoFirmwareUploadStrategy>};

using FileTransferFamily = StrategyFamily<FileTransferStrategy>;
constexpr FileTransferFamily kVellixFileTransfer{L"VellixFileTransferStrategy",
                                                 &makeStrategy<VellixFileTransferStrategy>};
constexpr FileTransferFamily kBrailleSystemVersion2000FileTransfer{
    L"BrailleSystemVersion2000FileTransferStrategy",
    &makeStrategy<BrailleSystemVersion2000FileTransferStrategy>};
constexpr FileTransferFamily kBrailleSystemVersion2005FileTransfer{
    L"BrailleSystemVersion2005FileTransferStrategy",
    &makeStrategy<BrailleSystemVersion2005FileTransferStrategy>};
constexpr FileTransferFamily kBrailleSystemVersion20010FileTransfer{
    L"BrailleSystemVersion20010FileTransferStrategy",
    &makeStrategy<BrailleSystemVersion20010FileTransferStrategy>};
constexpr FileTransferFamily kDiRevAzFileTransfer{L"DiRevAzFileTransferStrategy",
                                                  &makeStrategy<DiRevAzFileTransferStrategy>};
constexpr FileTransferFamily kDiRevAzVersion102FileTransfer{
    L"DiRevAzVersion102FileTransferStrategy", &makeStrategy<DiRevAzVersion102FileTransferStrategy>};
constexpr FileTransferFamily kNoFileTransfer{L"NoFileTransferStrategy",
                                             &makeStrategy<NoFileTransferStrategy>};

using MaintenanceFamily = StrategyFamily<DeviceMaintenanceStrategy>;
constexpr MaintenanceFamily kVellixMaintenance{L"VellixMaintenanceStrategy",
                                               &makeStrategy<VellixMaintenanceStrategy>};
constexpr MaintenanceFamily kBrailleSystemVersion2000Maintenance{
    L"BrailleSystemVersion2000MaintenanceStrategy",
    &makeStrategy<BrailleSystemVersion2000MaintenanceStrategy>};
constexpr MaintenanceFamily kBrailleSystemVersion2005Maintenance{
    L"BrailleSystemVersion2005MaintenanceStrategy",
    &makeStrategy<BrailleSystemVersion2005MaintenanceStrategy>};
constexpr MaintenanceFamily kBrailleSystemVersion20010Maintenance{
    L"BrailleSystemVersion20010MaintenanceStrategy",
    &makeStrategy<BrailleSystemVersion20010MaintenanceStrategy>};
constexpr MaintenanceFamily kBrailleSystemVersion428Maintenance{
    L"BrailleSystemVersion428MaintenanceStrategy",
    &makeStrategy<BrailleSystemVersion428MaintenanceStrategy>};
// The flag for this creator is context.noProtocolVersion, which StrategySelection::create()
// overwrites with the result of the matching rule; whatever the caller put there is lost.
constexpr MaintenanceFamily kDiRevAzMaintenance{
    L"DiRevAzMaintenanceStrategy", &makeForDeviceTypeAndFlag<DiRevAzMaintenanceStrategy>};
// The rule for this family names version 0x0103 and sets no flag, so a strategy chosen through the
// table is created with noProtocolVersion false.
constexpr MaintenanceFamily kDiRevAzVersion103Maintenance{
    L"DiRevAzVersion103MaintenanceStrategy",
    &makeForDeviceTypeAndFlag<DiRevAzVersion103MaintenanceStrategy>};
constexpr MaintenanceFamily kQdxMaintenance{L"QdxMaintenanceStrategy",
                                            &makeForDeviceTypeAndFlag<QdxMaintenanceStrategy>};
constexpr MaintenanceFamily kNoDeviceMaintenance{L"NoDeviceMaintenanceStrategy",
                                                 &makeStrategy<NoDeviceMaintenanceStrategy>};

using MonitorModeFamily = StrategyFamily<MonitorModeStrategy>;
constexpr MonitorModeFamily kVellixMonitorMode{L"VellixMonitorModeStrategy",
                                               &makeStrategy<VellixMonitorModeStrategy>};
constexpr MonitorModeFamily kPlakonMonitorMode{L"PlakonMonitorModeStrategy",
                                               &makeStrategy<PlakonMonitorModeStrategy>};
constexpr MonitorModeFamily kDiRevAzMonitorMode{L"DiRevAzMonitorModeStrategy",
                                                &makeStrategy<DiRevAzMonitorModeStrategy>};
constexpr MonitorModeFamily kNoMonitorMode{L"NoMonitorModeStrategy",
                                           &makeStrategy<NoMonitorModeStrategy>};

using FirmwareVersionFamily = StrategyFamily<FirmwareVersionRequestStrategy>;
constexpr FirmwareVersionFamily kDiRevAzFirmwareVersionRequest{
    L"DiRevAzFirmwareVersionRequestStrategy",
    &makeForDeviceType<DiRevAzFirmwareVersionRequestStrategy>};
constexpr FirmwareVersionFamily kNoFirmwareVersionRequest{
    L"NoFirmwareVersionRequestStrategy", &makeStrategy<NoFirmwareVersionRequestStrategy>};

using BluetoothVersionFamily = StrategyFamily<IsBluetoothVersionRequestStrategy>;
constexpr BluetoothVersionFamily kDiRevAzIsBluetoothVersionRequest{
    L"DiRevAzIsBluetoothVersionRequestStrategy",
    &makeForDeviceType<DiRevAzIsBluetoothVersionRequestStrategy>};
constexpr BluetoothVersionFamily kNoIsBluetoothVersionRequest{
    L"NoIsBluetoothVersionRequestStrategy", &makeStrategy<NoIsBluetoothVersionRequestStrategy>};

// ---- The rules -----------------------------------------------------------------------------

using G = ModelGroup;
// Joins both groups for the rules that treat them alike; matches() tests for an intersection, so a
// model in either one fits. The file transfer table names the two groups separately because their
// version ranges differ.
constexpr ModelGroups kDiRevAz = G::DiRevAzEarly | G::DiRevAzLate;

// Leaves the decision to the groups alone, since 0 to 0xFFFF covers every value of a 16-bit
// version. This is the only helper that can pass a flag; the others leave it at False. Like them
// it keeps the address of `family`, so the argument must be one of the constants above, not a
// temporary.
template <class Interface>
constexpr StrategyRule<Interface> any(ModelGroups groups, const StrategyFamily<Interface>& family,
                                      NoVersionFlag flag = NoVersionFlag::False) {
    return {groups, 0, kAnyProtocolVersion, &family, flag};
}
// Both bounds of a rule are inclusive, so equal bounds admit a single version: exactly(groups,
// 0x0102, ...) takes 0x0102 but neither 0x0101 nor 0x0103. Version 0 is an ordinary value here and
// can be named too.
template <class Interface>
constexpr StrategyRule<Interface> exactly(ModelGroups groups, std::uint16_t version,
                                          const StrategyFamily<Interface>& family) {
    return {groups, version, version, &family};
}
// Takes both end points, so a following range has to start one higher: 1 to 0x0100 and 0x0101
// upwards leave no gap. Keep minVersion at or below maxVersion; a reversed pair matches nothing,
// and the checks below look at the bounds of the last rule only.
template <class Interface>
constexpr StrategyRule<Interface> between(ModelGroups groups, std::uint16_t minVersion,
                                          std::uint16_t maxVersion,
                                          const StrategyFamily<Interface>& family) {
    return {groups, minVersion, maxVersion, &family};
}
// The empty group set makes matches() skip the model test. It belongs at the end of a table,
// because no rule after it could be reached.
template <class Interface>
constexpr StrategyRule<Interface> others(const StrategyFamily<Interface>& family) {
    return {{}, 0, kAnyProtocolVersion, &family};
}

// Braille systems need version 2 or higher for the aware family. With version 1 the first line
// fails (1 < 2) and the second gives the null family. That second line must stay above the
// G::ServiceInfo line, or an old Braille system that is also in that group would get the aware
// family.
constexpr StrategyRule<ServiceInfoMaintenanceStrategy> kServiceInfoRules[] = {
    between(G::BrailleSystem, 2, kAnyProtocolVersion, kServiceInfoAwareDeviceMaintenance),
    any(G::BrailleSystem, kNoServiceInfoMaintenance),
    any(G::ServiceInfo, kServiceInfoAwareDeviceMaintenance),
    others(kNoServiceInfoMaintenance),
};

// The version plays no part here. A model that belongs to several of these groups gets the family
// of the uppermost line, so moving a line can change the result for such a model.
constexpr StrategyRule<SerialNumberRequestStrategy> kSerialNumberRules[] = {
    any(G::Vellix, kVellixSerialNumberRequest),
    any(G::InfoMode, kInfoModeSerialNumberRequest),
    any(kDiRevAz, kDiRevAzSerialNumberRequest),
    any(G::Qdx, kQdxSerialNumberRequest),
    others(kNoSerialNumberRequest),
};

// The loader line stands first so that a model in G::EpromLoader keeps that family even if it is
// also in one of the groups of the second line.
constexpr StrategyRule<FirmwareUploadStrategy> kFirmwareUploadRules[] = {
    any(G::EpromLoader, kEpromVersion11FirmwareUpload),
    any(kDiRevAz | G::Qdx, kDiRevAzFirmwareUpload),
    others(kNoFirmwareUpload),
};

// Single versions stand above the wider ranges that contain them. A Braille system gets the 2005
// family for version 1, the 20010 family for 2 and the 2000 family for everything else, 0 and 3
// included. An early DiRevAz model gets no file transfer at 0, the Braille 20010 family from 1 to
// 0x0100, the plain DiRevAz family at 0x0101, the 102 family at 0x0102 and the plain one again
// from 0x0103. If the 0x0102 line moved below the open range, it would never be reached. A late
// model has only two cases: 0 and the rest.
constexpr StrategyRule<FileTransferStrategy> kFileTransferRules[] = {
    any(G::Vellix, kVellixFileTransfer),
    exactly(G::BrailleSystem, 1, kBrailleSystemVersion2005FileTransfer),
    exactly(G::BrailleSystem, 2, kBrailleSystemVersion20010FileTransfer),
    any(G::BrailleSystem, kBrailleSystemVersion2000FileTransfer),
    exactly(G::DiRevAzEarly, 0x0102, kDiRevAzVersion102FileTransfer),
    between(G::DiRevAzEarly, 0x0101, kAnyProtocolVersion, kDiRevAzFileTransfer),
    between(G::DiRevAzEarly, 1, 0x0100, kBrailleSystemVersion20010FileTransfer),
    exactly(G::DiRevAzEarly, 0, kNoFileTransfer),
    between(G::DiRevAzLate, 1, kAnyProtocolVersion, kDiRevAzVersion102FileTransfer),
    exactly(G::DiRevAzLate, 0, kNoFileTransfer),
    others(kNoFileTransfer),
};

// Unlike file transfer, version 3 of a Braille system has its own family here; 0 and 4 upwards
// fall through to the 2000 family. The 0x0103 line must precede the general DiRevAz line, which
// would otherwise take it. VersionIsZero is a condition, not a value: a DiRevAz model with version
// 0 gets kDiRevAzMaintenance with noProtocolVersion true, and with 0x0102 the same family with
// false.
constexpr StrategyRule<DeviceMaintenanceStrategy> kMaintenanceRules[] = {
    any(G::Vellix, kVellixMaintenance),
    exactly(G::BrailleSystem, 1, kBrailleSystemVersion2005Maintenance),
    exactly(G::BrailleSystem, 2, kBrailleSystemVersion20010Maintenance),
    exactly(G::BrailleSystem, 3, kBrailleSystemVersion428Maintenance),
    any(G::BrailleSystem, kBrailleSystemVersion2000Maintenance),
    exactly(kDiRevAz, 0x0103, kDiRevAzVersion103Maintenance),
    any(kDiRevAz, kDiRevAzMaintenance, NoVersionFlag::VersionIsZero),
    any(G::Qdx, kQdxMaintenance, NoVersionFlag::VersionIsZero),
    others(kNoDeviceMaintenance),
};

// Qdx has no line of its own, so a model that is in none of the groups named here ends at the null
// family, whatever its version.
constexpr StrategyRule<MonitorModeStrategy> kMonitorModeRules[] = {
    any(G::Vellix, kVellixMonitorMode),
    any(G::BrailleSystem, kPlakonMonitorMode),
    any(kDiRevAz, kDiRevAzMonitorMode),
    others(kNoMonitorMode),
};

// Planova models share the DiRevAz family for this request, although the other DiRevAz rules do
// not name their group.
constexpr StrategyRule<FirmwareVersionRequestStrategy> kFirmwareVersionRules[] = {
    any(kDiRevAz | G::Planova, kDiRevAzFirmwareVersionRequest),
    others(kNoFirmwareVersionRequest),
};

// Only G::Planova gets a real request; membership in a DiRevAz group alone leads to the null
// family here.
constexpr StrategyRule<IsBluetoothVersionRequestStrategy> kBluetoothVersionRules[] = {
    any(G::Planova, kDiRevAzIsBluetoothVersionRequest),
    others(kNoIsBluetoothVersionRequest),
};

// Every rule names a family, and the last one of each table gives every model the null
// family, so that a selection always ends in a rule.
template <class Interface, std::size_t N>
consteval bool endsWithNullFamily(const StrategyRule<Interface> (&rules)[N],
                                  const StrategyFamily<Interface>& nullFamily) {
    // selectAll() and create() use the family pointer of a choice without testing it, so a rule
    // without a family has to stop the build.
    for (const StrategyRule<Interface>& rule : rules) {
        if (rule.family == nullptr) {
            return false;
        }
    }
    // N is at least 1, since an array cannot have zero elements, so this index is valid.
    const StrategyRule<Interface>& last = rules[N - 1];
    // No groups and the full version range together make the rule match everything. The address
    // comparison ties it to the interface's own null family, which nullFamily() in the header
    // relies on when it returns the family of the last rule.
    return last.groups.empty() && last.minVersion == 0 && last.maxVersion == kAnyProtocolVersion &&
           last.family == &nullFamily;
}
// Each table needs its own line here, as nothing finds a new table by itself. A rule added below
// others(...) fails the build, because it then becomes the last one.
static_assert(endsWithNullFamily(kServiceInfoRules, kNoServiceInfoMaintenance));
static_assert(endsWithNullFamily(kSerialNumberRules, kNoSerialNumberRequest));
static_assert(endsWithNullFamily(kFirmwareUploadRules, kNoFirmwareUpload));
static_assert(endsWithNullFamily(kFileTransferRules, kNoFileTransfer));
static_assert(endsWithNullFamily(kMaintenanceRules, kNoDeviceMaintenance));
static_assert(endsWithNullFamily(kMonitorModeRules, kNoMonitorMode));
static_assert(endsWithNullFamily(kFirmwareVersionRules, kNoFirmwareVersionRequest));
static_assert(endsWithNullFamily(kBluetoothVersionRules, kNoIsBluetoothVersionRequest));

// The table of each interface.
constexpr std::span<const StrategyRule<ServiceInfoMaintenanceStrategy>> rulesOf(
    const ServiceInfoMaintenanceStrategy*) {
    // The span points into the constant array, which lives as long as the program, so callers may
    // keep it.
    return kServiceInfoRules;
}
constexpr std::span<const StrategyRule<SerialNumberRequestStrategy>> rulesOf(
    const SerialNumberRequestStrategy*) {
    return kSerialNumberRules;
}
constexpr std::span<const StrategyRule<FirmwareUploadStrategy>> rulesOf(
    const FirmwareUploadStrategy*) {
    return kFirmwareUploadRules;
}
constexpr std::span<const StrategyRule<FileTransferStrategy>> rulesOf(const FileTransferStrategy*) {
    return kFileTransferRules;
}
constexpr std::span<const StrategyRule<DeviceMaintenanceStrategy>> rulesOf(
    const DeviceMaintenanceStrategy*) {
    return kMaintenanceRules;
}
constexpr std::span<const StrategyRule<MonitorModeStrategy>> rulesOf(const MonitorModeStrategy*) {
    return kMonitorModeRules;
}
constexpr std::span<const StrategyRule<FirmwareVersionRequestStrategy>> rulesOf(
    const FirmwareVersionRequestStrategy*) {
    return kFirmwareVersionRules;
}
constexpr std::span<const StrategyRule<IsBluetoothVersionRequestStrategy>> rulesOf(
    const IsBluetoothVersionRequestStrategy*) {
    return kBluetoothVersionRules;
}

// Indexed by StrategyInterface.
constexpr std::wstring_view kInterfaceNames[kStrategyInterfaceCount] = {
    L"service information", L"serial number", L"firmware upload",  L"file transfer",
    L"maintenance",         L"monitor mode",  L"firmware version", L"Bluetooth variant",
};

}  // namespace

// The null pointer is never read; its type alone picks the matching rulesOf overload. A new
// interface therefore needs a table, an overload and an instantiation below.
template <class Interface>
std::span<const StrategyRule<Interface>> StrategySelection::rules() {
    return rulesOf(static_cast<const Interface*>(nullptr));
}

// The body of rules() is visible only in this source file, while the templates in the header call
// it from wherever they are used. These instantiations give the linker the functions; an interface
// left out would fail at link time.
template std::span<const StrategyRule<ServiceInfoMaintenanceStrategy>>
StrategySelection::rules<ServiceInfoMaintenanceStrategy>();
template std::span<const StrategyRule<SerialNumberRequestStrategy>>
StrategySelection::rules<SerialNumberRequestStrategy>();
template std::span<const StrategyRule<FirmwareUploadStrategy>>
StrategySelection::rules<FirmwareUploadStrategy>();
template std::span<const StrategyRule<FileTransferStrategy>>
StrategySelection::rules<FileTransferStrategy>();
template std::span<const StrategyRule<DeviceMaintenanceStrategy>>
StrategySelection::rules<DeviceMaintenanceStrategy>();
template std::span<const StrategyRule<MonitorModeStrategy>>
StrategySelection::rules<MonitorModeStrategy>();
template std::span<const StrategyRule<FirmwareVersionRequestStrategy>>
StrategySelection::rules<FirmwareVersionRequestStrategy>();
template std::span<const StrategyRule<IsBluetoothVersionRequestStrategy>>
StrategySelection::rules<IsBluetoothVersionRequestStrategy>();

// Uses the same select() as create() but builds no strategy, so it needs no port and no device.
StrategyFamilies StrategySelection::selectAll(std::uint8_t deviceType,
                                              std::uint16_t protocolVersion) {
    StrategyFamilies families{};
    forEachStrategyInterface([&]<class Interface>() {
        // The slot comes from the interface's index, not from the order of the visits.
        families[kStrategyIndex<Interface>] =
            select<Interface>(deviceType, protocolVersion).family->name();
    });
    return families;
}

// Turns a run-time value into a compile-time type by visiting every interface and keeping the name
// of the one whose kind matches. A value that fits none gives an empty view.
std::wstring_view StrategySelection::nullFamily(StrategyInterface which) {
    std::wstring_view name;
    forEachStrategyInterface([&]<class Interface>() {
        if (StrategyTraits<Interface>::kind == which) {
            // This calls the template overload, which returns the family object of the table's
            // last rule.
            name = nullFamily<Interface>().name();
        }
    });
    return name;
}

// `which` must be one of the eight enumerators, as it is used as an index without a range check.
// The names above have to keep the order of the enumeration.
std::wstring_view StrategySelection::interfaceName(StrategyInterface which) {
    return kInterfaceNames[static_cast<std::size_t>(which)];
}

}  // namespace ZoDor
