#include <gtest/gtest.h>

#include <string>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/DiRevAzFirmwareVersionRequestStrategy.h"
#include "devicelib/core/DiRevAzIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/DiRevAzSerialNumberRequestStrategy.h"
#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/InfoModeSerialNumberRequestStrategy.h"
#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/core/NoFirmwareVersionRequestStrategy.h"
#include "devicelib/core/NoIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/NoSerialNumberRequestStrategy.h"
#include "devicelib/core/NoServiceInfoMaintenanceStrategy.h"
#include "devicelib/core/QdxSerialNumberRequestStrategy.h"
#include "devicelib/core/ServiceInfoAwareDeviceMaintenanceStrategy.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/VellixSerialNumberRequestStrategy.h"
#include "devicelib/platform/Text.h"
#include "sim/model/DisplayConfig.h"
#include "tests/core/IdentificationSimPorts.h"

namespace ZoDor {
namespace {

// Short forms of the class names, so that one row of the table fits one model.
const std::wstring kAware = L"ServiceInfoAwareDeviceMaintenanceStrategy";
const std::wstring kNoSI = L"NoServiceInfoMaintenanceStrategy";
const std::wstring kInfoMode = L"InfoModeSerialNumberRequestStrategy";
const std::wstring kQdxSN = L"QdxSerialNumberRequestStrategy";
const std::wstring kDiRevAzSN = L"DiRevAzSerialNumberRequestStrategy";
const std::wstring kVellixSN = L"VellixSerialNumberRequestStrategy";
const std::wstring kNoSN = L"NoSerialNumberRequestStrategy";
const std::wstring kEprom = L"EpromVersion11FirmwareUploadStrategy";
const std::wstring kIap = L"DiRevAzFirmwareUploadStrategy";
const std::wstring kNoFU = L"NoFirmwareUploadStrategy";
const std::wstring kFT2000 = L"BrailleSystemVersion2000FileTransferStrategy";
const std::wstring kFT2005 = L"BrailleSystemVersion2005FileTransferStrategy";
const std::wstring kFT20010 = L"BrailleSystemVersion20010FileTransferStrategy";
const std::wstring kFTDiRevAz = L"DiRevAzFileTransferStrategy";
const std::wstring kFT102 = L"DiRevAzVersion102FileTransferStrategy";
const std::wstring kFTVellix = L"VellixFileTransferStrategy";
const std::wstring kNoFT = L"NoFileTransferStrategy";
const std::wstring kM2000 = L"BrailleSystemVersion2000MaintenanceStrategy";
const std::wstring kM2005 = L"BrailleSystemVersion2005MaintenanceStrategy";
const std::wstring kM20010 = L"BrailleSystemVersion20010MaintenanceStrategy";
const std::wstring kM428 = L"BrailleSystemVersion428MaintenanceStrategy";
const std::wstring kMDiRevAz = L"DiRevAzMaintenanceStrategy";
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
    int code;
    std::uint16_t version;
    std::wstring serviceInfo, serialNumber, firmwareUpload, fileTransfer, maintenance, monitorMode,
        firmwareVersion, bluetooth;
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
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << " version 0x" << std::hex << c.version);
        const auto code = static_cast<std::uint8_t>(c.code);
        const StrategyFamilies families = StrategySelection::selectAll(code, c.version);
        const std::wstring expected[] = {c.serviceInfo,     c.serialNumber, c.firmwareUpload,
                                         c.fileTransfer,    c.maintenance,  c.monitorMode,
                                         c.firmwareVersion, c.bluetooth};
        for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
            SCOPED_TRACE(
                toUtf8(StrategySelection::interfaceName(static_cast<StrategyInterface>(i))));
            EXPECT_EQ(std::wstring(families[i]), expected[i]);
        }
        EXPECT_EQ(StrategySelection::select(StrategyInterface::Maintenance, code, c.version)
                      .noProtocolVersion,
                  c.noProtocolVersion);
    }
}

TEST(StrategySelection, OnlyMaintenanceCarriesTheNoVersionFlag) {
    for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
        const auto which = static_cast<StrategyInterface>(i);
        if (which == StrategyInterface::Maintenance) {
            continue;
        }
        for (int code : {51, 84, 97, 129}) {
            EXPECT_FALSE(StrategySelection::select(which, static_cast<std::uint8_t>(code), 0)
                             .noProtocolVersion);
        }
    }
}

TEST(StrategySelection, NullFamilyIsTheFallbackOfEveryInterface) {
    const StrategyFamilies unknown = StrategySelection::selectAll(133, 0);
    for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
        EXPECT_EQ(unknown[i], StrategySelection::nullFamily(static_cast<StrategyInterface>(i)));
    }
}

class StrategyFactories : public kxtest::SimulatedDisplaysTest {
protected:
    // A port on a display of model `code`; what the creators send shows in its transcript.
    kxsim::SimulatedPort& portTo(std::uint8_t code) {
        port_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(kxsim::DisplayConfig::forModel(code));
        port_ = std::make_unique<kxsim::SimulatedPort>(*display_, kxsim::PortSemantics::Hid);
        return *port_;
    }

    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::SimulatedPort> port_;
};

template <class Expected, class Base>
bool is(const std::unique_ptr<Base>& strategy) {
    return dynamic_cast<const Expected*>(strategy.get()) != nullptr;
}

TEST_F(StrategyFactories, QueryingStrategiesAskTheirDeviceAtOnce) {
    struct Model {
        std::uint8_t code;
        std::wstring serial;
    };
    for (const Model& c : {Model{144, L"V1440001"}, Model{5, L"1005A1-24001"},
                           Model{84, L"1084A1-24001"}, Model{129, L"1129A1-24001"}}) {
        SCOPED_TRACE(int{c.code});
        kxsim::SimulatedPort& port = portTo(c.code);
        const auto choice = StrategySelection::select(StrategyInterface::SerialNumber, c.code, 1);
        const auto strategy =
            StrategySelection::createSerialNumber(choice, {c.code, 1, nullptr, &port});
        EXPECT_EQ(strategy->getSerialNumber(), c.serial);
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

    kxsim::SimulatedPort& port = portTo(130);
    const StrategyContext context{130, 0x0103, nullptr, &port};
    const auto version = StrategySelection::createFirmwareVersion(
        StrategySelection::select(StrategyInterface::FirmwareVersion, 130, 0x0103), context);
    EXPECT_TRUE(is<DiRevAzFirmwareVersionRequestStrategy>(version));
    EXPECT_EQ(version->getFirmwareVersion(), L"3.12_normal_mode");
    const auto bluetooth = StrategySelection::createBluetoothVersion(
        StrategySelection::select(StrategyInterface::BluetoothVersion, 130, 0x0103), context);
    EXPECT_TRUE(is<DiRevAzIsBluetoothVersionRequestStrategy>(bluetooth));
    EXPECT_FALSE(bluetooth->isBluetoothVersion());
    const auto serviceInfo = StrategySelection::createServiceInfo(
        StrategySelection::select(StrategyInterface::ServiceInfo, 130, 0x0103), context);
    ASSERT_TRUE(is<ServiceInfoAwareDeviceMaintenanceStrategy>(serviceInfo));
    EXPECT_EQ(dynamic_cast<const ServiceInfoAwareDeviceMaintenanceStrategy&>(*serviceInfo)
                  .getDeviceType(),
              130);
}

TEST_F(StrategyFactories, WithoutAPortNothingIsAsked) {
    kxsim::SimulatedPort& port = portTo(84);
    const auto strategy = StrategySelection::createSerialNumber(
        {L"DiRevAzSerialNumberRequestStrategy"}, {84, 0x0103, nullptr, nullptr});
    EXPECT_TRUE(is<DiRevAzSerialNumberRequestStrategy>(strategy));
    EXPECT_THROW(strategy->getSerialNumber(), WrongProtocolVersionException);
    EXPECT_TRUE(port.written().empty());
}

TEST_F(StrategyFactories, EverySelectedFamilyYieldsAStrategy) {
    for (int code = 0; code <= 255; ++code) {
        for (std::uint16_t version : {0, 1, 2, 3, 0x0100, 0x0102, 0x0103}) {
            const auto type = static_cast<std::uint8_t>(code);
            const StrategyContext context{type, version, nullptr, nullptr};
            const auto choice = [&](StrategyInterface which) {
                return StrategySelection::select(which, type, version);
            };
            EXPECT_TRUE(StrategySelection::createServiceInfo(choice(StrategyInterface::ServiceInfo),
                                                             context));
            EXPECT_TRUE(StrategySelection::createSerialNumber(
                choice(StrategyInterface::SerialNumber), context));
            EXPECT_TRUE(StrategySelection::createFirmwareUpload(
                choice(StrategyInterface::FirmwareUpload), context));
            EXPECT_TRUE(StrategySelection::createFileTransfer(
                choice(StrategyInterface::FileTransfer), context));
            EXPECT_TRUE(StrategySelection::createMaintenance(choice(StrategyInterface::Maintenance),
                                                             context));
            EXPECT_TRUE(StrategySelection::createMonitorMode(choice(StrategyInterface::MonitorMode),
                                                             context));
            EXPECT_TRUE(StrategySelection::createFirmwareVersion(
                choice(StrategyInterface::FirmwareVersion), context));
            EXPECT_TRUE(StrategySelection::createBluetoothVersion(
                choice(StrategyInterface::BluetoothVersion), context));
        }
    }
}

TEST_F(StrategyFactories, UnknownFamilyGetsTheNullStrategy) {
    const StrategyChoice unknown{L"NoSuchStrategy"};
    const StrategyContext context{84, 0x0103, nullptr, nullptr};
    EXPECT_TRUE(is<NoServiceInfoMaintenanceStrategy>(
        StrategySelection::createServiceInfo(unknown, context)));
    EXPECT_TRUE(
        is<NoSerialNumberRequestStrategy>(StrategySelection::createSerialNumber(unknown, context)));
    EXPECT_TRUE(is<NoFirmwareVersionRequestStrategy>(
        StrategySelection::createFirmwareVersion(unknown, context)));
    EXPECT_TRUE(is<NoIsBluetoothVersionRequestStrategy>(
        StrategySelection::createBluetoothVersion(unknown, context)));
    EXPECT_FALSE(StrategySelection::createFirmwareUpload(unknown, context)->isServiceSupported(11));
    EXPECT_FALSE(StrategySelection::createFileTransfer(unknown, context)->isServiceSupported(4));
    EXPECT_FALSE(StrategySelection::createMonitorMode(unknown, context)->isServiceSupported(1));
}

}  // namespace
}  // namespace ZoDor
