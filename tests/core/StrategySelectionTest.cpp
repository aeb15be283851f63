/*
 * Checks how a device code and a protocol version choose the classes that serve a display, and how
 * those classes are created. `StrategySelection` maps the pair to one family per strategy
 * interface; a family carries a class name and a creator, which turns a `StrategyContext` into an
 * object. The first tests compare choices by name, the middle ones call creators, partly with a
 * probe class that records what it was given, and the last ones create real strategies against a
 * simulated display. Strategies that query the display do so while they are created, provided the
 * context has a port.
 */
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/DiRevAzFirmwareVersionRequestStrategy.h"
#include "devicelib/core/DiRevAzIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/DiRevAzSerialNumberRequestStrategy.h"
#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/InfoModeSerialNumberRequestStrategy.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/MonitorModeStrategy.h"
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
#include "devicelib/core/StrategyFamily.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/VellixSerialNumberRequestStrategy.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"
#include "sim/model/DisplayConfig.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

// Short forms of the class names, so that one row of the table fits one model.
const std::wstring kAware = L"ServiceInfoAwareDeviceMaintenanceStrategy";
// The names are compared as text with those the families carry, so renaming a strategy class means
// changing it here too.
const std::wstring kNoSI = L"NoServiceInfoMaintenanceStrategy";
const std::wstring kInfoMode = L"InfoModeSerialNumberRequestStrategy";
const std::wstring kQdxSN = L"QdxSerialNumberRequestStrategy";
const std::wstring kDiRevAzSN = L"DiRevAzSerialNumberRequestStrategy";
const std::wstring kVellixSN = L"VellixSerialNumberRequestStrategy";
// The `kNo...` names belong to the null families, which an unknown code such as 255 gets for each
// interface.
const std::wstring kNoSN = L"NoSerialNumberRequestStrategy";
const std::wstring kEprom = L"EpromVersion11FirmwareUploadStrategy";
const std::wstring kIap = L"DiRevAzFirmwareUploadStrategy";
const std::wstring kNoFU = L"NoFirmwareUploadStrategy";
const std::wstring kFT2000 = L"BrailleSystemVersion2000FileTransferStrategy";
const std::wstring kFT2005 = L"BrailleSystemVersion2005FileTransferStrategy";
// Not tied to one model group: the table expects it for BrailleSystem models at version 2 and for
// codes 84 and 85 at low versions such as 0x0005.
const std::wstring kFT20010 = L"BrailleSystemVersion20010FileTransferStrategy";
const std::wstring kFTDiRevAz = L"DiRevAzFileTransferStrategy";
// For code 84 the table expects this at 0x0102, with `kFTDiRevAz` at 0x0101 and 0x0103 on either
// side; code 97 gets it at version 1 and code 100 at 0x0103.
const std::wstring kFT102 = L"DiRevAzVersion102FileTransferStrategy";
const std::wstring kFTVellix = L"VellixFileTransferStrategy";
const std::wstring kNoFT = L"NoFileTransferStrategy";
const std::wstring kM2000 = L"BrailleSystemVersion2000MaintenanceStrategy";
const std::wstring kM2005 = L"BrailleSystemVersion2005MaintenanceStrategy";
const std::wstring kM20010 = L"BrailleSystemVersion20010MaintenanceStrategy";
const std::wstring kM428 = L"BrailleSystemVersion428MaintenanceStrategy";
const std::wstring kMDiRevAz = L"DiRevAzMaintenanceStrategy";
// Expected for DiRevAz models at 0x0103; the row for 0xFFFF is back at `kMDiRevAz`, so this is not
// a lower bound.
const std::wstring kM103 = L"DiRevAzVersion103MaintenanceStrategy";
const std::wstring kMQdx = L"QdxMaintenanceStrategy";
const std::wstring kMVellix = L"VellixMaintenanceStrategy";
const std::wstring kNoM = L"NoDeviceMaintenanceStrategy";
const std::wstring kPlakon = L"PlakonMonitorModeStrategy";
const std::wstring kMonDiRevAz = L"DiRevAzMonitorModeStrategy";
const std::wstring kMonVellix = L"VellixMonitorModeStrategy";
const std::wstring kNoMon = L"NoMonitorModeStrategy";
const std::wstring kFV = L"DiRevAzFirmwareVersionRequestStrategy";
const std::wstring kNoFV = L"NoFirmwareVersionRequestStrategy";
const std::wstring kBT = L"DiRevAzIsBluetoothVersionRequestStrategy";
const std::wstring kNoBT = L"NoIsBluetoothVersionRequestStrategy";

struct Case {
    // An `int` so that a failure message shows a number; a `std::uint8_t` would be streamed as a
    // character.
    int code;
    std::uint16_t version;
    // One name per strategy interface. The rows of `kCases` fill these by position, and all eight
    // have the same type, so a swapped pair compiles and shows only as a failed test.
    std::wstring serviceInfo, serialNumber, firmwareUpload, fileTransfer, maintenance, monitorMode,
        firmwareVersion, bluetooth;
    // Version 0 alone does not decide this: in the table codes 51, 84, 97 and 129 set it there,
    // while codes 5 and 144 do not.
    bool noProtocolVersion;  // the maintenance flag
};

// code x version: every model group with the versions at which its choice changes.
const Case kCases[] = {
    // BrailleSystem models: the version picks the generation; service information from 2 on.
    {5, 0, kNoSI, kInfoMode, kEprom, kFT2000, kM2000, kPlakon, kNoFV, kNoBT, false},
    {5, 1, kNoSI, kInfoMode, kEprom, kFT2005, kM2005, kPlakon, kNoFV, kNoBT, false},
    {5, 2, kAware, kInfoMode, kEprom, kFT20010, kM20010, kPlakon, kNoFV, kNoBT, false},
    {5, 3, kAware, kInfoMode, kEprom, kFT2000, kM428, kPlakon, kNoFV, kNoBT, false},
    {114, 0x0102, kAware, kInfoMode, kEprom, kFT2000, kM2000, kPlakon, kNoFV, kNoBT, false},
    {120, 2, kAware, kInfoMode, kEprom, kFT20010, kM20010, kPlakon, kNoFV, kNoBT, false},
    // First DiRevAz models: the file transfer follows the version closely.
    {84, 0, kAware, kDiRevAzSN, kIap, kNoFT, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, true},
    {84, 0x0005, kAware, kDiRevAzSN, kIap, kFT20010, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    {85, 0x0005, kAware, kDiRevAzSN, kIap, kFT20010, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    {84, 0x0100, kAware, kDiRevAzSN, kIap, kFT20010, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    {84, 0x0101, kAware, kDiRevAzSN, kIap, kFTDiRevAz, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    {84, 0x0102, kAware, kDiRevAzSN, kIap, kFT102, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    {84, 0x0103, kAware, kDiRevAzSN, kIap, kFTDiRevAz, kM103, kMonDiRevAz, kFV, kNoBT, false},
    {85, 0xFFFF, kAware, kDiRevAzSN, kIap, kFTDiRevAz, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    // Later DiRevAz models: any answered version gives the version-102 transfer.
    {97, 0, kAware, kDiRevAzSN, kIap, kNoFT, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, true},
    {97, 1, kAware, kDiRevAzSN, kIap, kFT102, kMDiRevAz, kMonDiRevAz, kFV, kNoBT, false},
    {100, 0x0103, kAware, kDiRevAzSN, kIap, kFT102, kM103, kMonDiRevAz, kFV, kNoBT, false},
    // Qdx and Planova models.
    {51, 0, kAware, kQdxSN, kIap, kNoFT, kMQdx, kNoMon, kNoFV, kNoBT, true},
    {51, 0x0103, kAware, kQdxSN, kIap, kNoFT, kMQdx, kNoMon, kNoFV, kNoBT, false},
    {129, 0, kAware, kQdxSN, kIap, kNoFT, kMQdx, kNoMon, kFV, kBT, true},
    {135, 0x0200, kAware, kQdxSN, kIap, kNoFT, kMQdx, kNoMon, kFV, kBT, false},
    {140, 1, kAware, kQdxSN, kIap, kNoFT, kMQdx, kNoMon, kFV, kBT, false},
    // INFO-mode and EPROM-only models.
    {50, 0, kNoSI, kInfoMode, kEprom, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {54, 2, kAware, kInfoMode, kEprom, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {68, 0, kAware, kInfoMode, kNoFU, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {4, 0, kNoSI, kNoSN, kEprom, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {53, 1, kNoSI, kNoSN, kEprom, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    // Vellix.
    {144, 0, kNoSI, kVellixSN, kNoFU, kFTVellix, kMVellix, kMonVellix, kNoFV, kNoBT, false},
    // Known names without any protocol family, and unknown codes.
    {1, 0, kNoSI, kNoSN, kNoFU, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {128, 2, kNoSI, kNoSN, kNoFU, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {133, 0, kNoSI, kNoSN, kNoFU, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {133, 0x0103, kNoSI, kNoSN, kNoFU, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
    {255, 1, kNoSI, kNoSN, kNoFU, kNoFT, kNoM, kNoMon, kNoFV, kNoBT, false},
};

TEST(StrategySelection, CodeAndVersionChooseTheFamilies) {
    for (const Case& c : kCases) {
        // `std::hex` comes after the code, so the code is printed in decimal and only the version
        // in hex.
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << " version 0x" << std::hex << c.version);
        const auto code = static_cast<std::uint8_t>(c.code);
        const StrategyFamilies families = StrategySelection::selectAll(code, c.version);
        // Indexed by `StrategyInterface` value in the loop below, so the order must be that of the
        // enumeration, with one entry for each of the `kStrategyInterfaceCount` interfaces.
        const std::wstring expected[] = {c.serviceInfo,     c.serialNumber, c.firmwareUpload,
                                         c.fileTransfer,    c.maintenance,  c.monitorMode,
                                         c.firmwareVersion, c.bluetooth};
        for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
            SCOPED_TRACE(
                toUtf8(StrategySelection::interfaceName(static_cast<StrategyInterface>(i))));
            EXPECT_EQ(std::wstring(families[i]), expected[i]);
        }
        EXPECT_EQ(
            StrategySelection::select<DeviceMaintenanceStrategy>(code, c.version).noProtocolVersion,
            c.noProtocolVersion);
    }
}

TEST(StrategySelection, OnlyMaintenanceCarriesTheNoVersionFlag) {
    forEachStrategyInterface([]<class Interface>() {
        if constexpr (!std::is_same_v<Interface, DeviceMaintenanceStrategy>) {
            // The table above expects the maintenance flag for these codes at version 0, so the
            // same input would reveal a flag that leaks to another interface.
            for (int code : {51, 84, 97, 129}) {
                EXPECT_FALSE(
                    StrategySelection::select<Interface>(static_cast<std::uint8_t>(code), 0)
                        .noProtocolVersion);
            }
        }
    });
}

TEST(StrategySelection, NullFamilyIsTheFallbackOfEveryInterface) {
    // Code 133 gets a null family in every column of the table, so each entry must equal the one
    // that `nullFamily` reports.
    const StrategyFamilies unknown = StrategySelection::selectAll(133, 0);
    for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
        EXPECT_EQ(unknown[i], StrategySelection::nullFamily(static_cast<StrategyInterface>(i)));
    }
}

// The class of `object` as the compiler names it ("ZoDor::QdxSerialNumberRequestStrategy").
template <class Base>
std::string className(const Base& object) {
    // `typeid` on a reference to a polymorphic object gives the class it really has, not `Base`,
    // so `Base` needs a virtual function.
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    // `__cxa_demangle` allocates the buffer and leaves it to the caller, so the text is copied
    // into the string before `free`. On failure `name` is null, which `free` accepts, and the raw
    // type name is returned.
    std::string result = status == 0 ? name : typeid(object).name();
    std::free(name);
    return result;
}

// Every rule's family is built and creates an object of the class whose name it carries, so
// that a listing never names one class while the device holds another.
TEST(StrategyFamilies, EveryRuleCreatesTheClassItNames) {
    // A `makeForDevice` creator without a device gives a fallback object, whose class would not
    // match the family's name.
    const auto device = KestrixDevice::assemble(3, L"", 84, {});
    forEachStrategyInterface([&]<class Interface>() {
        SCOPED_TRACE(toUtf8(StrategySelection::interfaceName(StrategyTraits<Interface>::kind)));
        for (const StrategyRule<Interface>& rule : StrategySelection::rules<Interface>()) {
            // A failed `ASSERT` leaves only the lambda, so the other interfaces are still checked.
            ASSERT_NE(rule.family, nullptr);
            const StrategyFamily<Interface>& family = *rule.family;
            SCOPED_TRACE(toUtf8(family.name()));
            // A family that is not built yet creates a fallback of another class, so this check
            // explains a mismatch further down.
            EXPECT_TRUE(family.isBuilt());
            // Without a port nothing is queried, so creating the classes needs no display.
            const std::unique_ptr<Interface> strategy =
                family.create({84, 0x0103, device.get(), nullptr, false});
            ASSERT_NE(strategy, nullptr);
            EXPECT_EQ(className(*strategy), "ZoDor::" + toUtf8(family.name()));
        }
        // The null families are checked apart from the rules, and the two ways to reach them, by
        // type and by enumeration value, must agree on the name.
        EXPECT_TRUE(StrategySelection::nullFamily<Interface>().isBuilt());
        EXPECT_EQ(StrategySelection::nullFamily<Interface>().name(),
                  StrategySelection::nullFamily(StrategyTraits<Interface>::kind));
    });
}

// A small strategy that shows what its creator gave it.
class ProbeStrategy final : public IsBluetoothVersionRequestStrategy {
public:
    // Each constructor matches one creator: none for `makeStrategy`, the type for
    // `makeForDeviceType`, type and flag for `makeForDeviceTypeAndFlag`, the device for
    // `makeForDevice`.
    ProbeStrategy() = default;
    explicit ProbeStrategy(std::uint8_t deviceType) : deviceType_(deviceType) {}
    ProbeStrategy(std::uint8_t deviceType, bool flag) : deviceType_(deviceType), flag_(flag) {}
    explicit ProbeStrategy(KestrixDevice& device) : device_(&device) {}

    // `makeStrategy` and `makeForDeviceTypeAndFlag` call this when the context has a port. It only
    // notes the address and sends nothing, so the test can compare `asked_` with the port it
    // passed.
    void requestFromDevice(SerialPort& port) { asked_ = &port; }

    bool isBluetoothVersion() const override { return false; }
    bool isServiceSupported(int) const override { return false; }
    std::unique_ptr<IsBluetoothVersionRequestStrategy> clone() const override {
        return std::make_unique<ProbeStrategy>(*this);
    }

    // The defaults differ from the type, flag and pointers the tests pass, so a value that got
    // through is told from one that did not.
    std::uint8_t deviceType_ = 0;
    bool flag_ = false;
    KestrixDevice* device_ = nullptr;
    SerialPort* asked_ = nullptr;
};

// A reference cast throws `std::bad_cast` on another class, so a fallback object cannot pass for a
// probe. The result refers into `strategy` and is valid only as long as that object lives.
const ProbeStrategy& probe(const std::unique_ptr<IsBluetoothVersionRequestStrategy>& strategy) {
    return dynamic_cast<const ProbeStrategy&>(*strategy);
}

constexpr StrategyFamily<IsBluetoothVersionRequestStrategy> kProbeForDevice{
    L"ProbeStrategy", &makeForDevice<ProbeStrategy>};
// `notBuiltYet` takes the place of a creator: the family can be listed by name, while `isBuilt()`
// is false and `create` gives a fallback.
constexpr StrategyFamily<IsBluetoothVersionRequestStrategy> kProbeLater{L"ProbeStrategy",
                                                                        notBuiltYet};

// A creator of one interface's class is not a creator of another interface's family, and a
// family has no form without a creator.
static_assert(!std::is_convertible_v<decltype(&makeStrategy<ProbeStrategy>),
                                     StrategyFamily<FirmwareUploadStrategy>::Creator>);
static_assert(
    !std::is_constructible_v<StrategyFamily<IsBluetoothVersionRequestStrategy>, std::wstring_view>);
static_assert(!std::is_default_constructible_v<StrategyFamily<IsBluetoothVersionRequestStrategy>>);
// A null creator is refused at compile time, so a family without a class has to say `notBuiltYet`.
static_assert(!std::is_constructible_v<StrategyFamily<IsBluetoothVersionRequestStrategy>,
                                       std::wstring_view, std::nullptr_t>);

TEST(StrategyFamilies, CreatorsPassWhatTheConstructorTakes) {
    kxtest::ScriptedPort port;
    const auto device = KestrixDevice::assemble(3, L"", 84, {});

    EXPECT_EQ(probe(makeStrategy<ProbeStrategy>({130, 0, nullptr, &port})).asked_, &port);
    EXPECT_EQ(probe(makeStrategy<ProbeStrategy>({130, 0, nullptr, nullptr})).asked_, nullptr);
    EXPECT_EQ(probe(makeForDeviceType<ProbeStrategy>({130, 0, nullptr, &port})).deviceType_, 130);
    const auto flagged = makeForDeviceTypeAndFlag<ProbeStrategy>({84, 0, nullptr, &port, true});
    EXPECT_EQ(probe(flagged).deviceType_, 84);
    EXPECT_TRUE(probe(flagged).flag_);
    EXPECT_EQ(probe(flagged).asked_, &port);

    const auto owned = kProbeForDevice.create({84, 0, device.get(), nullptr});
    EXPECT_TRUE(kProbeForDevice.isBuilt());
    EXPECT_EQ(probe(owned).device_, device.get());
    // Without a device there is nothing to bind the constructor's reference to, so the creator
    // answers with the null class and not with a null pointer.
    const auto withoutDevice = kProbeForDevice.create({84, 0, nullptr, &port});
    EXPECT_NE(dynamic_cast<const NoIsBluetoothVersionRequestStrategy*>(withoutDevice.get()),
              nullptr);

    EXPECT_FALSE(kProbeLater.isBuilt());
    EXPECT_EQ(kProbeLater.name(), L"ProbeStrategy");
    // Even a full context gives the null class here, since the family has no creator of its own.
    const auto later = kProbeLater.create({84, 0, device.get(), &port});
    EXPECT_NE(dynamic_cast<const NoIsBluetoothVersionRequestStrategy*>(later.get()), nullptr);
    // Covers all the creations above: none of them may write to the port by itself.
    EXPECT_TRUE(port.written().empty());
}

using StrategyCreation = kxtest::SimulatedDisplaysTest;

template <class Expected, class Base>
bool is(const std::unique_ptr<Base>& strategy) {
    return dynamic_cast<const Expected*>(strategy.get()) != nullptr;
}

TEST_F(StrategyCreation, QueryingStrategiesAskTheirDeviceAtOnce) {
    struct Model {
        std::uint8_t code;
        std::wstring serial;
    };
    // One model for each of four strategy classes, all at version 1, so the code alone makes the
    // choice.
    for (const Model& c : {Model{144, L"V1440001"}, Model{5, L"1005A1-24001"},
                           Model{84, L"1084A1-24001"}, Model{129, L"1129A1-24001"}}) {
        SCOPED_TRACE(int{c.code});
        kxsim::SimulatedPort& port =
            connect(kxsim::DisplayConfig::forModel(c.code), kxsim::PortSemantics::Hid);
        const auto strategy =
            StrategySelection::create<SerialNumberRequestStrategy>({c.code, 1, nullptr, &port});
        // `getSerialNumber` takes no port, so the answer must have been fetched during `create`.
        EXPECT_EQ(strategy->getSerialNumber(), c.serial);
        // The number alone does not show how it was obtained, so the class is checked as well;
        // `default` is code 129.
        switch (c.code) {
            case 144:
                EXPECT_TRUE(is<VellixSerialNumberRequestStrategy>(strategy));
                break;
            case 5:
                EXPECT_TRUE(is<InfoModeSerialNumberRequestStrategy>(strategy));
                break;
            case 84:
                EXPECT_TRUE(is<DiRevAzSerialNumberRequestStrategy>(strategy));
                break;
            default:
                EXPECT_TRUE(is<QdxSerialNumberRequestStrategy>(strategy));
        }
    }

    kxsim::SimulatedPort& port =
        connect(kxsim::DisplayConfig::forModel(130), kxsim::PortSemantics::Hid);
    const StrategyContext context{130, 0x0103, nullptr, &port};
    const auto version = StrategySelection::create<FirmwareVersionRequestStrategy>(context);
    EXPECT_TRUE(is<DiRevAzFirmwareVersionRequestStrategy>(version));
    EXPECT_EQ(version->getFirmwareVersion(), L"3.12_normal_mode");
    const auto bluetooth = StrategySelection::create<IsBluetoothVersionRequestStrategy>(context);
    EXPECT_TRUE(is<DiRevAzIsBluetoothVersionRequestStrategy>(bluetooth));
    EXPECT_FALSE(bluetooth->isBluetoothVersion());
    const auto serviceInfo = StrategySelection::create<ServiceInfoMaintenanceStrategy>(context);
    // An `ASSERT`, because the reference cast in the next statement would throw on another class.
    ASSERT_TRUE(is<ServiceInfoAwareDeviceMaintenanceStrategy>(serviceInfo));
    EXPECT_EQ(dynamic_cast<const ServiceInfoAwareDeviceMaintenanceStrategy&>(*serviceInfo)
                  .getDeviceType(),
              130);
}

TEST_F(StrategyCreation, WithoutAPortNothingIsAsked) {
    kxsim::SimulatedPort& port =
        connect(kxsim::DisplayConfig::forModel(84), kxsim::PortSemantics::Hid);
    // A display is connected, but the context does not name its port, so the strategy cannot reach
    // it.
    const auto strategy =
        StrategySelection::create<SerialNumberRequestStrategy>({84, 0x0103, nullptr, nullptr});
    EXPECT_TRUE(is<DiRevAzSerialNumberRequestStrategy>(strategy));
    // Creation succeeds without an answer; the lack of one shows only when the number is asked
    // for.
    EXPECT_THROW(strategy->getSerialNumber(), WrongProtocolVersionException);
    EXPECT_TRUE(port.written().empty());
}

}  // namespace
}  // namespace ZoDor
