#include "devicelib/core/StrategySelection.h"

#include <algorithm>
#include <span>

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
#include "devicelib/transfer/BrailleSystemVersion20010FileTransferStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2005FileTransferStrategy.h"
#include "devicelib/transfer/DiRevAzFileTransferStrategy.h"
#include "devicelib/transfer/DiRevAzVersion102FileTransferStrategy.h"
#include "devicelib/transfer/VellixFileTransferStrategy.h"
#include "devicelib/transfer/VellixMaintenanceStrategy.h"

namespace ZoDor {

namespace {

// Model groups that share protocol families.
constexpr std::uint8_t kBrailleSystem[] = {5, 114, 116, 120};
constexpr std::uint8_t kDiRevAz[] = {84, 85, 97, 100};
constexpr std::uint8_t kDiRevAzFirst[] = {84, 85};
constexpr std::uint8_t kDiRevAzLater[] = {97, 100};
constexpr std::uint8_t kPlanova[] = {129, 130, 131, 132, 134, 135, 138, 139, 140};
constexpr std::uint8_t kQdx[] = {51, 129, 130, 131, 132, 134, 135, 138, 139, 140};
constexpr std::uint8_t kVellix[] = {144};
constexpr std::uint8_t kServiceInfoAware[] = {51,  54,  56,  58,  68,  84,  85,  97,  100,
                                              129, 130, 131, 132, 134, 135, 138, 139, 140};
constexpr std::uint8_t kInfoModeSerial[] = {5, 50, 54, 56, 58, 68, 114, 116, 120};
constexpr std::uint8_t kEpromUpload[] = {4, 5, 50, 53, 54, 56, 58, 114, 116, 120};
constexpr std::uint8_t kDiRevAzUpload[] = {51,  84,  85,  97,  100, 129, 130,
                                           131, 132, 134, 135, 138, 139, 140};
constexpr std::uint8_t kFirmwareVersion[] = {84,  85,  97,  100, 129, 130, 131,
                                             132, 134, 135, 138, 139, 140};

constexpr std::uint16_t kAnyVersionMax = 0xFFFF;

enum class Flag { False, VersionIsZero };

struct Rule {
    std::span<const std::uint8_t> codes;  // empty: every code
    std::uint16_t minVersion;
    std::uint16_t maxVersion;
    std::wstring_view family;
    Flag flag = Flag::False;
};

constexpr Rule any(std::span<const std::uint8_t> codes, std::wstring_view family,
                   Flag flag = Flag::False) {
    return {codes, 0, kAnyVersionMax, family, flag};
}
constexpr Rule exactly(std::span<const std::uint8_t> codes, std::uint16_t version,
                       std::wstring_view family) {
    return {codes, version, version, family, Flag::False};
}
constexpr Rule between(std::span<const std::uint8_t> codes, std::uint16_t minVersion,
                       std::uint16_t maxVersion, std::wstring_view family) {
    return {codes, minVersion, maxVersion, family, Flag::False};
}
constexpr Rule others(std::wstring_view family) { return {{}, 0, kAnyVersionMax, family}; }

constexpr std::wstring_view kNoServiceInfo = L"NoServiceInfoMaintenanceStrategy";
constexpr std::wstring_view kNoSerialNumber = L"NoSerialNumberRequestStrategy";
constexpr std::wstring_view kNoFirmwareUpload = L"NoFirmwareUploadStrategy";
constexpr std::wstring_view kNoFileTransfer = L"NoFileTransferStrategy";
constexpr std::wstring_view kNoMaintenance = L"NoDeviceMaintenanceStrategy";
constexpr std::wstring_view kNoMonitorMode = L"NoMonitorModeStrategy";
constexpr std::wstring_view kNoFirmwareVersion = L"NoFirmwareVersionRequestStrategy";
constexpr std::wstring_view kNoBluetoothVersion = L"NoIsBluetoothVersionRequestStrategy";

constexpr Rule kServiceInfoRules[] = {
    between(kBrailleSystem, 2, kAnyVersionMax, L"ServiceInfoAwareDeviceMaintenanceStrategy"),
    any(kBrailleSystem, kNoServiceInfo),
    any(kServiceInfoAware, L"ServiceInfoAwareDeviceMaintenanceStrategy"),
    others(kNoServiceInfo),
};

constexpr Rule kSerialNumberRules[] = {
    any(kVellix, L"VellixSerialNumberRequestStrategy"),
    any(kInfoModeSerial, L"InfoModeSerialNumberRequestStrategy"),
    any(kDiRevAz, L"DiRevAzSerialNumberRequestStrategy"),
    any(kQdx, L"QdxSerialNumberRequestStrategy"),
    others(kNoSerialNumber),
};

constexpr Rule kFirmwareUploadRules[] = {
    any(kEpromUpload, L"EpromVersion11FirmwareUploadStrategy"),
    any(kDiRevAzUpload, L"DiRevAzFirmwareUploadStrategy"),
    others(kNoFirmwareUpload),
};

constexpr Rule kFileTransferRules[] = {
    any(kVellix, L"VellixFileTransferStrategy"),
    exactly(kBrailleSystem, 1, L"BrailleSystemVersion2005FileTransferStrategy"),
    exactly(kBrailleSystem, 2, L"BrailleSystemVersion20010FileTransferStrategy"),
    any(kBrailleSystem, L"BrailleSystemVersion2000FileTransferStrategy"),
    exactly(kDiRevAzFirst, 0x0102, L"DiRevAzVersion102FileTransferStrategy"),
    between(kDiRevAzFirst, 0x0101, kAnyVersionMax, L"DiRevAzFileTransferStrategy"),
    between(kDiRevAzFirst, 1, 0x0100, L"BrailleSystemVersion20010FileTransferStrategy"),
    exactly(kDiRevAzFirst, 0, kNoFileTransfer),
    between(kDiRevAzLater, 1, kAnyVersionMax, L"DiRevAzVersion102FileTransferStrategy"),
    exactly(kDiRevAzLater, 0, kNoFileTransfer),
    others(kNoFileTransfer),
};

constexpr Rule kMaintenanceRules[] = {
    any(kVellix, L"VellixMaintenanceStrategy"),
    exactly(kBrailleSystem, 1, L"BrailleSystemVersion2005MaintenanceStrategy"),
    exactly(kBrailleSystem, 2, L"BrailleSystemVersion20010MaintenanceStrategy"),
    exactly(kBrailleSystem, 3, L"BrailleSystemVersion428MaintenanceStrategy"),
    any(kBrailleSystem, L"BrailleSystemVersion2000MaintenanceStrategy"),
    exactly(kDiRevAz, 0x0103, L"DiRevAzVersion103MaintenanceStrategy"),
    any(kDiRevAz, L"DiRevAzMaintenanceStrategy", Flag::VersionIsZero),
    any(kQdx, L"QdxMaintenanceStrategy", Flag::VersionIsZero),
    others(kNoMaintenance),
};

constexpr Rule kMonitorModeRules[] = {
    any(kVellix, L"VellixMonitorModeStrategy"),
    any(kBrailleSystem, L"PlakonMonitorModeStrategy"),
    any(kDiRevAz, L"DiRevAzMonitorModeStrategy"),
    others(kNoMonitorMode),
};

constexpr Rule kFirmwareVersionRules[] = {
    any(kFirmwareVersion, L"DiRevAzFirmwareVersionRequestStrategy"),
    others(kNoFirmwareVersion),
};

constexpr Rule kBluetoothVersionRules[] = {
    any(kPlanova, L"DiRevAzIsBluetoothVersionRequestStrategy"),
    others(kNoBluetoothVersion),
};

struct InterfaceRow {
    std::span<const Rule> rules;
    std::wstring_view nullFamily;
    std::wstring_view name;
};

// Indexed by StrategyInterface.
constexpr InterfaceRow kInterfaces[kStrategyInterfaceCount] = {
    {kServiceInfoRules, kNoServiceInfo, L"service information"},
    {kSerialNumberRules, kNoSerialNumber, L"serial number"},
    {kFirmwareUploadRules, kNoFirmwareUpload, L"firmware upload"},
    {kFileTransferRules, kNoFileTransfer, L"file transfer"},
    {kMaintenanceRules, kNoMaintenance, L"maintenance"},
    {kMonitorModeRules, kNoMonitorMode, L"monitor mode"},
    {kFirmwareVersionRules, kNoFirmwareVersion, L"firmware version"},
    {kBluetoothVersionRules, kNoBluetoothVersion, L"Bluetooth variant"},
};

const InterfaceRow& row(StrategyInterface which) {
    return kInterfaces[static_cast<std::size_t>(which)];
}

bool matches(const Rule& rule, std::uint8_t code, std::uint16_t version) {
    const bool codeMatches = rule.codes.empty() || std::find(rule.codes.begin(), rule.codes.end(),
                                                             code) != rule.codes.end();
    return codeMatches && version >= rule.minVersion && version <= rule.maxVersion;
}

// Factories: one per family, found by the family's name. A family whose class is not part
// of the library yet has the null strategy of its interface as its factory; adding the class
// means replacing that one entry.

template <class Interface>
using Creator = std::unique_ptr<Interface> (*)(const StrategyChoice&, const StrategyContext&);

template <class Interface>
struct Factory {
    std::wstring_view family;
    Creator<Interface> create;
};

template <class Interface, class Null>
std::unique_ptr<Interface> makeNull(const StrategyChoice&, const StrategyContext&) {
    return std::make_unique<Null>();
}

// A strategy that needs nothing from the device while it is created.
template <class Interface, class Strategy>
std::unique_ptr<Interface> makePlain(const StrategyChoice&, const StrategyContext&) {
    return std::make_unique<Strategy>();
}

// A strategy that puts its first query to the device as soon as it exists.
template <class Interface, class Strategy>
std::unique_ptr<Interface> makeQueried(std::unique_ptr<Strategy> strategy,
                                       const StrategyContext& context) {
    if (context.port != nullptr) {
        strategy->requestFromDevice(*context.port);
    }
    return strategy;
}

template <class Interface, class Strategy>
std::unique_ptr<Interface> makeQueriedPlain(const StrategyChoice&, const StrategyContext& context) {
    return makeQueried<Interface>(std::make_unique<Strategy>(), context);
}

template <class Interface, class Strategy>
std::unique_ptr<Interface> makeQueriedForType(const StrategyChoice&,
                                              const StrategyContext& context) {
    return makeQueried<Interface>(std::make_unique<Strategy>(context.deviceType), context);
}

// A strategy that keeps a pointer to its device; without a device there is nothing for it to
// update, and the interface's null strategy stands in.
template <class Interface, class Strategy, class Null>
std::unique_ptr<Interface> makeForDevice(const StrategyChoice&, const StrategyContext& context) {
    if (context.device == nullptr) {
        return std::make_unique<Null>();
    }
    return std::make_unique<Strategy>(*context.device);
}

std::unique_ptr<ServiceInfoMaintenanceStrategy> makeServiceInfoAware(
    const StrategyChoice&, const StrategyContext& context) {
    return std::make_unique<ServiceInfoAwareDeviceMaintenanceStrategy>(context.deviceType);
}

using SI = ServiceInfoMaintenanceStrategy;
constexpr Factory<SI> kServiceInfoFactories[] = {
    {L"ServiceInfoAwareDeviceMaintenanceStrategy", &makeServiceInfoAware},
    {kNoServiceInfo, &makeNull<SI, NoServiceInfoMaintenanceStrategy>},
};

using SN = SerialNumberRequestStrategy;
constexpr Factory<SN> kSerialNumberFactories[] = {
    {L"VellixSerialNumberRequestStrategy",
     &makeQueriedPlain<SN, VellixSerialNumberRequestStrategy>},
    {L"InfoModeSerialNumberRequestStrategy",
     &makeQueriedPlain<SN, InfoModeSerialNumberRequestStrategy>},
    {L"DiRevAzSerialNumberRequestStrategy",
     &makeQueriedForType<SN, DiRevAzSerialNumberRequestStrategy>},
    {L"QdxSerialNumberRequestStrategy", &makeQueriedForType<SN, QdxSerialNumberRequestStrategy>},
    {kNoSerialNumber, &makeNull<SN, NoSerialNumberRequestStrategy>},
};

using FU = FirmwareUploadStrategy;
constexpr Factory<FU> kFirmwareUploadFactories[] = {
    {L"EpromVersion11FirmwareUploadStrategy",
     &makeForDevice<FU, EpromVersion11FirmwareUploadStrategy, NoFirmwareUploadStrategy>},
    {L"DiRevAzFirmwareUploadStrategy",
     &makeForDevice<FU, DiRevAzFirmwareUploadStrategy, NoFirmwareUploadStrategy>},
    {kNoFirmwareUpload, &makeNull<FU, NoFirmwareUploadStrategy>},
};

using FT = FileTransferStrategy;
constexpr Factory<FT> kFileTransferFactories[] = {
    {L"VellixFileTransferStrategy", &makePlain<FT, VellixFileTransferStrategy>},
    {L"BrailleSystemVersion2000FileTransferStrategy",
     &makePlain<FT, BrailleSystemVersion2000FileTransferStrategy>},
    {L"BrailleSystemVersion2005FileTransferStrategy",
     &makePlain<FT, BrailleSystemVersion2005FileTransferStrategy>},
    {L"BrailleSystemVersion20010FileTransferStrategy",
     &makePlain<FT, BrailleSystemVersion20010FileTransferStrategy>},
    {L"DiRevAzFileTransferStrategy", &makePlain<FT, DiRevAzFileTransferStrategy>},
    {L"DiRevAzVersion102FileTransferStrategy",
     &makePlain<FT, DiRevAzVersion102FileTransferStrategy>},
    {kNoFileTransfer, &makeNull<FT, NoFileTransferStrategy>},
};

using DM = DeviceMaintenanceStrategy;
constexpr Factory<DM> kMaintenanceFactories[] = {
    {L"VellixMaintenanceStrategy", &makePlain<DM, VellixMaintenanceStrategy>},
    {L"BrailleSystemVersion2000MaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {L"BrailleSystemVersion2005MaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {L"BrailleSystemVersion20010MaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {L"BrailleSystemVersion428MaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {L"DiRevAzMaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {L"DiRevAzVersion103MaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {L"QdxMaintenanceStrategy", &makeNull<DM, NoDeviceMaintenanceStrategy>},
    {kNoMaintenance, &makeNull<DM, NoDeviceMaintenanceStrategy>},
};

using MM = MonitorModeStrategy;
constexpr Factory<MM> kMonitorModeFactories[] = {
    {L"VellixMonitorModeStrategy", &makePlain<MM, VellixMonitorModeStrategy>},
    {L"PlakonMonitorModeStrategy", &makePlain<MM, PlakonMonitorModeStrategy>},
    {L"DiRevAzMonitorModeStrategy", &makePlain<MM, DiRevAzMonitorModeStrategy>},
    {kNoMonitorMode, &makeNull<MM, NoMonitorModeStrategy>},
};

using FV = FirmwareVersionRequestStrategy;
constexpr Factory<FV> kFirmwareVersionFactories[] = {
    {L"DiRevAzFirmwareVersionRequestStrategy",
     &makeQueriedForType<FV, DiRevAzFirmwareVersionRequestStrategy>},
    {kNoFirmwareVersion, &makeNull<FV, NoFirmwareVersionRequestStrategy>},
};

using BT = IsBluetoothVersionRequestStrategy;
constexpr Factory<BT> kBluetoothVersionFactories[] = {
    {L"DiRevAzIsBluetoothVersionRequestStrategy",
     &makeQueriedForType<BT, DiRevAzIsBluetoothVersionRequestStrategy>},
    {kNoBluetoothVersion, &makeNull<BT, NoIsBluetoothVersionRequestStrategy>},
};

// The factory of `choice.family`; a name no factory knows gets the null strategy (the last
// entry of every table).
template <class Interface, std::size_t N>
std::unique_ptr<Interface> create(const Factory<Interface> (&factories)[N],
                                  const StrategyChoice& choice, const StrategyContext& context) {
    for (const Factory<Interface>& factory : factories) {
        if (factory.family == choice.family) {
            return factory.create(choice, context);
        }
    }
    return factories[N - 1].create(choice, context);
}

}  // namespace

StrategyChoice StrategySelection::select(StrategyInterface which, std::uint8_t deviceType,
                                         std::uint16_t protocolVersion) {
    for (const Rule& rule : row(which).rules) {
        if (matches(rule, deviceType, protocolVersion)) {
            return {rule.family, rule.flag == Flag::VersionIsZero && protocolVersion == 0};
        }
    }
    return {row(which).nullFamily, false};
}

StrategyFamilies StrategySelection::selectAll(std::uint8_t deviceType,
                                              std::uint16_t protocolVersion) {
    StrategyFamilies families{};
    for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
        families[i] = select(static_cast<StrategyInterface>(i), deviceType, protocolVersion).family;
    }
    return families;
}

std::wstring_view StrategySelection::nullFamily(StrategyInterface which) {
    return row(which).nullFamily;
}

std::wstring_view StrategySelection::interfaceName(StrategyInterface which) {
    return row(which).name;
}

std::unique_ptr<ServiceInfoMaintenanceStrategy> StrategySelection::createServiceInfo(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kServiceInfoFactories, choice, context);
}

std::unique_ptr<SerialNumberRequestStrategy> StrategySelection::createSerialNumber(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kSerialNumberFactories, choice, context);
}

std::unique_ptr<FirmwareUploadStrategy> StrategySelection::createFirmwareUpload(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kFirmwareUploadFactories, choice, context);
}

std::unique_ptr<FileTransferStrategy> StrategySelection::createFileTransfer(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kFileTransferFactories, choice, context);
}

std::unique_ptr<DeviceMaintenanceStrategy> StrategySelection::createMaintenance(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kMaintenanceFactories, choice, context);
}

std::unique_ptr<MonitorModeStrategy> StrategySelection::createMonitorMode(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kMonitorModeFactories, choice, context);
}

std::unique_ptr<FirmwareVersionRequestStrategy> StrategySelection::createFirmwareVersion(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kFirmwareVersionFactories, choice, context);
}

std::unique_ptr<IsBluetoothVersionRequestStrategy> StrategySelection::createBluetoothVersion(
    const StrategyChoice& choice, const StrategyContext& context) {
    return create(kBluetoothVersionFactories, choice, context);
}

}  // namespace ZoDor
