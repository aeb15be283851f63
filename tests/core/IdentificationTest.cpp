/*
 * Checks what happens while a KestrixDevice is constructed and when its properties are updated.
 * Construction opens the port, identifies the display, asks for its protocol version, selects
 * strategies from code and version, and lets them query serial number and firmware. Most tests
 * attach a simulated display to ports_ and then open a device on it, in that order, because the
 * constructor already talks to the display. The handshake tests instead call single steps on an
 * assembled device with a port of their own, so that they can see the bytes and inject failures.
 * The last group updates a device that started without a protocol version.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ModelTable.h"
#include "devicelib/core/NoDeviceNameSource.h"
#include "devicelib/core/PortState.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/error/Exceptions.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FaultyPort.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxsim::Direction;
using kxsim::PortSemantics;
using kxtest::answerInstead;
using kxtest::messageOf;
using kxtest::silentFor;

constexpr int kCom = 3;

// The enum value doubles as the index into the array of selected families, so the enum and that
// array must keep the same order.
std::wstring family(const KestrixDevice& device, StrategyInterface which) {
    return std::wstring(device.getSelectedFamilies()[static_cast<std::size_t>(which)]);
}

class Identification : public kxtest::SimulatedDisplaysTest {
protected:
    // Attaches the display and constructs a device on it; exceptions from the constructor reach
    // the test. The factory keeps a plain pointer to the display, so the display must live as long
    // as ports are opened on it. A repeated call reuses the same COM number or HID path and
    // replaces the earlier attachment.
    std::unique_ptr<KestrixDevice> openOn(kxsim::SimulatedDisplay& display,
                                          PortSemantics semantics = PortSemantics::Com) {
        if (semantics == PortSemantics::Hid) {
            return std::make_unique<KestrixDevice>(ports_.attachHid(display, "display"));
        }
        ports_.attachCom(kCom, display, semantics);
        return std::make_unique<KestrixDevice>(kCom);
    }
};

TEST_F(Identification, FoundDisplayReportsWhatItIs) {
    struct Case {
        std::uint8_t code;
        PortSemantics semantics;
        bool bluetooth;
        std::wstring name;
        int cells;
        std::wstring serial;
        std::wstring firmware;  // empty: the model reports none
    };
    // The number in a model name is not its cell count: code 130 is Planova 20 but has 24 cells.
    // Code 144 is a supported model without a name, which yields an empty string and no error.
    const Case cases[] = {
        {84, PortSemantics::Com, false, L"Vivanta", 40, L"1084A1-24001", L"3.12_normal_mode"},
        {84, PortSemantics::Hid, false, L"Vivanta", 40, L"1084A1-24001", L"3.12_normal_mode"},
        {129, PortSemantics::Hid, true, L"Planova 16", 16, L"1129A1-24001", L"3.12_normal_mode"},
        {130, PortSemantics::Com, false, L"Planova 20", 24, L"1130A1-24001", L"3.12_normal_mode"},
        {5, PortSemantics::Com, false, L"Corvelle", 40, L"1005A1-24001", L""},
        {51, PortSemantics::Hid, false, L"Zelo 16", 16, L"1051A1-24001", L""},
        {144, PortSemantics::Com, false, L"", 8, L"V1440001", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << int{c.code} << " semantics " << static_cast<int>(c.semantics));
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(c.code);
        config.bluetooth = c.bluetooth;
        kxsim::SimulatedDisplay display(config);
        const auto device = openOn(display, c.semantics);

        EXPECT_EQ(device->getDeviceType(), c.code);
        EXPECT_EQ(device->isUsbHid(), c.semantics == PortSemantics::Hid);
        EXPECT_EQ(device->getComPort(), c.semantics == PortSemantics::Hid ? 0 : kCom);
        const NoDeviceNameSource noName;
        EXPECT_EQ(device->getDeviceName(&noName), c.name);
        EXPECT_EQ(device->getNumberOfCells(), c.cells);
        EXPECT_EQ(device->getSerialNumber(), c.serial);
        // A model that reports no firmware version makes the getter throw; it does not return an
        // empty text.
        if (c.firmware.empty()) {
            EXPECT_THROW(device->getFirmwareVersion(), WrongProtocolVersionException);
        } else {
            EXPECT_EQ(device->getFirmwareVersion(), c.firmware);
        }
        // The Bluetooth question has an answer for Planova models alone. For the others the getter
        // throws, even though the configuration says false.
        if (ModelTable::isPlanova(c.code)) {
            EXPECT_EQ(device->isBluetoothVersion(), c.bluetooth);
        } else {
            EXPECT_THROW(device->isBluetoothVersion(), WrongProtocolVersionException);
        }
        // This match needs the protocol version to have arrived during construction, because the
        // expected families are selected from code and version together.
        EXPECT_EQ(device->getSelectedFamilies(),
                  StrategySelection::selectAll(c.code, config.protocolVersion));
        EXPECT_EQ(device->getPortState(), PortState::Idle);
    }
}

// A good answer is 0xFE followed by a nonzero type code. In the case {0xFD, 0x54} the second byte
// would be the valid code 84, so the first byte alone causes the refusal. A silent COM port ends
// the same way as a malformed answer, with no read failure reaching the caller.
TEST_F(Identification, NoSupportedDeviceIsNoDeviceFound) {
    struct Case {
        const char* what;
        kxsim::Misbehaviour misbehaviour;
        PortSemantics semantics;
    };
    const Case cases[] = {
        {"type code 0", answerInstead(kxsim::request::kIdentify, {0xFE, 0x00}), PortSemantics::Com},
        {"type code 0 over HID", answerInstead(kxsim::request::kIdentify, {0xFE, 0x00}),
         PortSemantics::Hid},
        {"wrong first byte", answerInstead(kxsim::request::kIdentify, {0xFD, 0x54}),
         PortSemantics::Com},
        {"no type code after 0xFE", answerInstead(kxsim::request::kIdentify, {0xFE}),
         PortSemantics::Com},
        {"silent COM port", silentFor(kxsim::request::kIdentify), PortSemantics::Com},
        {"silent HID device", silentFor(kxsim::request::kIdentify), PortSemantics::Hid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxsim::DisplayConfig config;
        config.misbehaviour = c.misbehaviour;
        kxsim::SimulatedDisplay display(config);
        try {
            // Reaching the next line means the constructor succeeded. An exception of another
            // class is not caught here and fails the test as well.
            openOn(display, c.semantics);
            ADD_FAILURE() << "a device was created";
        } catch (const NoDeviceFoundException& e) {
            EXPECT_EQ(e.getMessage(), L"");
        }
    }
}

// The code 0x85 is 133, which no model uses, yet a device is created: unlike code 0, an unknown
// nonzero code counts as an answer. Every interface then gets its null strategy.
TEST_F(Identification, UnknownModelGetsOnlyNullStrategies) {
    kxsim::DisplayConfig config;
    config.misbehaviour = answerInstead(kxsim::request::kIdentify, {0xFE, 0x85});
    kxsim::SimulatedDisplay display(config);
    const auto device = openOn(display);

    EXPECT_EQ(device->getDeviceType(), 133);
    EXPECT_EQ(device->getDeviceName(nullptr), L"");
    EXPECT_EQ(device->getNumberOfCells(), 0);
    for (std::size_t i = 0; i < kStrategyInterfaceCount; ++i) {
        EXPECT_EQ(device->getSelectedFamilies()[i],
                  StrategySelection::nullFamily(static_cast<StrategyInterface>(i)));
    }
    // Service 0 is reported as supported even when all strategies are null ones.
    EXPECT_TRUE(device->isServiceSupported(0));
    for (int code = 1; code <= 40; ++code) {
        EXPECT_FALSE(device->isServiceSupported(code)) << "service " << code;
    }
    try {
        device->getSerialNumber();
        FAIL() << "a serial number without a strategy";
    } catch (const WrongProtocolVersionException& e) {
        // Searching backwards from position 0 can match at the start alone, so this tests the
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(e.getMessage().rfind(L"NoSerialNumberRequestStrategy::getSerialNumber -- ", 0),
                  0u);
    }
}

// Bytes three and four of the answer form the version, high byte first: 0x01, 0x02 is 0x0102. A
// wrong second byte or a wrong end byte gives version 0, so code 84 gets the same strategies as
// when the display stays silent. Code 5 shows three outcomes: version 0x0002, version 0x0001 and
// no version each select different families.
TEST_F(Identification, ProtocolVersionAnswerChoosesTheStrategies) {
    struct Case {
        std::uint8_t code;
        std::optional<Bytes> answer;  // none: the display does not answer at all
        std::wstring fileTransfer;
        std::wstring maintenance;
        std::wstring serviceInfo;
    };
    const std::wstring aware = L"ServiceInfoAwareDeviceMaintenanceStrategy";
    const std::wstring noServiceInfo = L"NoServiceInfoMaintenanceStrategy";
    const Case cases[] = {
        {84, Bytes{0x06, 0x0C, 0x01, 0x02, 0x16}, L"DiRevAzVersion102FileTransferStrategy",
         L"DiRevAzMaintenanceStrategy", aware},
        {84, Bytes{0x06, 0x0C, 0x01, 0x03, 0x16}, L"DiRevAzFileTransferStrategy",
         L"DiRevAzVersion103MaintenanceStrategy", aware},
        {85, Bytes{0x06, 0x0C, 0x00, 0x05, 0x16}, L"BrailleSystemVersion20010FileTransferStrategy",
         L"DiRevAzMaintenanceStrategy", aware},
        {84, Bytes{0x06, 0x0B, 0x01, 0x03, 0x16}, L"NoFileTransferStrategy",
         L"DiRevAzMaintenanceStrategy", aware},
        {84, Bytes{0x06, 0x0C, 0x01, 0x03, 0x17}, L"NoFileTransferStrategy",
         L"DiRevAzMaintenanceStrategy", aware},
        {84, std::nullopt, L"NoFileTransferStrategy", L"DiRevAzMaintenanceStrategy", aware},
        {97, std::nullopt, L"NoFileTransferStrategy", L"DiRevAzMaintenanceStrategy", aware},
        {5, Bytes{0x06, 0x0C, 0x00, 0x02, 0x16}, L"BrailleSystemVersion20010FileTransferStrategy",
         L"BrailleSystemVersion20010MaintenanceStrategy", aware},
        {5, Bytes{0x06, 0x0C, 0x00, 0x01, 0x16}, L"BrailleSystemVersion2005FileTransferStrategy",
         L"BrailleSystemVersion2005MaintenanceStrategy", noServiceInfo},
        {5, std::nullopt, L"BrailleSystemVersion2000FileTransferStrategy",
         L"BrailleSystemVersion2000MaintenanceStrategy", noServiceInfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << int{c.code} << " answered " << c.answer.has_value());
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(c.code);
        if (c.answer) {
            // The device does not get to see 0x0103 from this setting, because the replacement
            // answer takes its place. The expected families therefore follow c.answer.
            config.protocolVersion = 0x0103;
            config.misbehaviour = answerInstead(kxsim::request::kProtocolVersion, *c.answer);
        } else {
            config.protocolVersion = 0;
        }
        kxsim::SimulatedDisplay display(config);
        const auto device = openOn(display);
        EXPECT_EQ(family(*device, StrategyInterface::FileTransfer), c.fileTransfer);
        EXPECT_EQ(family(*device, StrategyInterface::Maintenance), c.maintenance);
        EXPECT_EQ(family(*device, StrategyInterface::ServiceInfo), c.serviceInfo);
    }
}

// The handshakes byte for byte, on a port of their own.
TEST_F(Identification, VersionHandshakeStopsAtTheFirstWrongByte) {
    struct Case {
        Bytes answer;
        std::uint16_t version;
        Bytes written;
    };
    // The device sends 0x0C, checks all five bytes, and then acknowledges with 0x06, 0x16. A
    // correct frame holding version 0 is still acknowledged, so the written bytes tell it apart
    // from a rejected frame, which also returns 0. A wrong end byte suppresses the acknowledgement
    // although both version bytes had arrived.
    const Case cases[] = {
        {{0x06, 0x0C, 0x01, 0x03, 0x16}, 0x0103, {0x0C, 0x06, 0x16}},
        {{0x06, 0x0C, 0x00, 0x05, 0x16}, 0x0005, {0x0C, 0x06, 0x16}},
        {{0x06, 0x0C, 0x00, 0x00, 0x16}, 0, {0x0C, 0x06, 0x16}},
        {{0x06, 0x0B, 0x01, 0x03, 0x16}, 0, {0x0C}},
        {{0x15}, 0, {0x0C}},
        {{0x06, 0x0C, 0x01, 0x03, 0x00}, 0, {0x0C}},
        {{0x06, 0x0C, 0x01}, 0, {0x0C}},
    };
    // Nothing is attached to COM 3 in this test, so assembling a device must not open the port;
    // each exchange runs on the port passed in.
    const auto device = KestrixDevice::assemble(kCom, L"", 84, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answer));
        for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
            kxsim::DisplayConfig config;
            config.misbehaviour = answerInstead(kxsim::request::kProtocolVersion, c.answer);
            kxsim::SimulatedDisplay display(config);
            kxsim::SimulatedPort port(display, semantics);
            EXPECT_EQ(device->requestProtocolVersion(port), c.version);
            EXPECT_EQ(port.written(), c.written);
            // Whatever followed the mismatch was discarded, not left for the next exchange.
            EXPECT_EQ(port.pendingBytes(), 0u);
        }
    }
}

// Writes are counted one byte at a time: 1 is the request 0x0C, 2 and 3 are the acknowledgement
// bytes 0x06 and 0x16. The first clearBuffers comes before the request, the second after the
// exchange. Once the answer has been read, a later failure must not lose the version; an earlier
// one gives 0 without an exception.
TEST_F(Identification, VersionThatArrivedSurvivesLaterFailures) {
    struct Case {
        const char* what;
        unsigned failingWrite;
        unsigned failingClear;
        std::uint16_t version;
    };
    const Case cases[] = {
        {"first acknowledgement byte", 2, 0, 0x0103},
        {"second acknowledgement byte", 3, 0, 0x0103},
        {"closing clearBuffers", 0, 2, 0x0103},
        {"the request itself", 1, 0, 0},
        {"opening clearBuffers", 0, 1, 0},
    };
    const auto device = KestrixDevice::assemble(kCom, L"", 84, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxsim::SimulatedDisplay display;
        kxtest::FaultyPort port(display, PortSemantics::Com, c.failingWrite, c.failingClear);
        EXPECT_EQ(device->requestProtocolVersion(port), c.version);
    }
}

// A failed write means the port itself is gone, so it is passed on. A read-side failure is turned
// into type code 0, which the constructor reports as no device found.
TEST_F(Identification, IdentifyPassesOnlyWriteFailuresOn) {
    const auto device = KestrixDevice::assemble(kCom, L"", 84, {});
    kxsim::SimulatedDisplay display;
    {
        kxsim::SimulatedPort port(display, PortSemantics::Com);
        EXPECT_EQ(device->identifyDevice(port), 84);
        EXPECT_EQ(port.written(), Bytes{0xFF});
    }
    kxsim::SimulatedPort port(display, PortSemantics::Com);
    display.dropOff();
    EXPECT_THROW(device->identifyDevice(port), CannotWriteToPortException);
    // The version handshake never throws: a lost display has no version.
    EXPECT_EQ(device->requestProtocolVersion(port), 0);

    // Any other failure means nobody answered.
    kxsim::SimulatedDisplay other;
    // The 0 switches write failures off, and the 1 makes the very first clearBuffers throw
    // CannotReadFromPortException.
    kxtest::FaultyPort failingClear(other, PortSemantics::Com, 0, 1);
    EXPECT_EQ(device->identifyDevice(failingClear), 0);
}

TEST_F(Identification, QueryFailurePassedOnByAStrategyFailsTheConstruction) {
    kxsim::DisplayConfig config;
    config.misbehaviour = silentFor(kxsim::request::kSerialNumber);
    kxsim::SimulatedDisplay display(config);
    EXPECT_THROW(openOn(display, PortSemantics::Com), CannotReadFromPortException);
    // Over HID nothing throws: the serial number is simply not known.
    const auto device = openOn(display, PortSemantics::Hid);
    // The unanswered serial number did not stop the firmware query, so one missing value leaves
    // the other available.
    EXPECT_THROW(device->getSerialNumber(), WrongProtocolVersionException);
    EXPECT_EQ(device->getFirmwareVersion(), L"3.12_normal_mode");
}

// The path check has to come before the opening. The factory counts an opening before it looks the
// path up, so a count of 0 proves that it was not even asked.
TEST_F(Identification, HidPathMustBelongToASupportedDisplay) {
    kxsim::SimulatedDisplay display;
    const std::wstring good = ports_.attachHid(display, "checked");
    const std::wstring wrongVendor = L"virtual:/sim/hid#vid_0001&pid_0054#x";
    const std::wstring otherInterface = L"virtual:/sim/hid#vid_f4e5&pid_0054&mi_01#x";
    for (const std::wstring& path : {std::wstring(), wrongVendor, otherInterface}) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_THROW(KestrixDevice device(path), NoDeviceFoundException);
    }
    EXPECT_EQ(ports_.hidOpenings(), 0u) << "a rejected path was opened";

    const KestrixDevice device(good);
    // One opening serves the whole construction: identification, version handshake and the queries
    // share the same port.
    EXPECT_EQ(ports_.hidOpenings(), 1u);
    EXPECT_EQ(device.getHidPath(), good);
    EXPECT_EQ(device.getComPort(), 0);
}

// The factory finds displays by the exact path, and this one is longer than 300 characters.
// Construction succeeds because the port is opened with the full path; the cut applies to the
// stored copy.
TEST_F(Identification, KeptHidPathIsCutAt260Characters) {
    kxsim::SimulatedDisplay display;
    const std::wstring path = ports_.attachHid(display, std::string(300, 'p'));
    const KestrixDevice device(path);
    EXPECT_EQ(device.getHidPath(), std::wstring_view(path).substr(0, 260));
}

// Starts each test with a device on firmware that gave no protocol version. The display is kept in
// the fixture because an update opens the port again, and device_, as a member of the derived
// class, is destroyed before it.
class PropertiesUpdate : public Identification {
protected:
    void SetUp() override {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
        config.protocolVersion = 0;  // firmware before the update: no version answer
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        device_ = openOn(*display_);
        ASSERT_EQ(family(*device_, StrategyInterface::FileTransfer), L"NoFileTransferStrategy");
    }

    // The state a failed update must leave behind: strategies for version 0 with the serial number
    // they had read, no transaction left open, and the port idle again.
    void expectUnchanged() {
        EXPECT_EQ(device_->getSelectedFamilies(), StrategySelection::selectAll(84, 0));
        EXPECT_EQ(device_->getSerialNumber(), L"1084A1-24001");
        EXPECT_EQ(device_->getTransactionDepth(), 0);
        EXPECT_EQ(device_->getPortState(), PortState::Idle);
    }

    std::unique_ptr<KestrixDevice> device_;
};

// The new serial number and the text 3.14 show that the replaced strategies were queried again and
// did not take over old values.
TEST_F(PropertiesUpdate, NewVersionReplacesTheStrategiesAndQueriesAgain) {
    display_->updateState([](kxsim::DisplayState& s) {
        s.protocolVersion = 0x0102;
        s.serialNumber = "1084A1-25002";
        s.firmware.minor = 14;
    });
    device_->updateDeviceProperties();
    EXPECT_EQ(device_->getSelectedFamilies(), StrategySelection::selectAll(84, 0x0102));
    EXPECT_EQ(family(*device_, StrategyInterface::FileTransfer),
              L"DiRevAzVersion102FileTransferStrategy");
    EXPECT_EQ(device_->getSerialNumber(), L"1084A1-25002");
    EXPECT_EQ(device_->getFirmwareVersion(), L"3.14_normal_mode");
    EXPECT_EQ(device_->getTransactionDepth(), 0);
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
    // One opening comes from the constructor and one from the update. The device cannot have held
    // the port in between, since the factory refuses a second opening of an open COM port.
    EXPECT_EQ(ports_.comOpenings(kCom), 2u);
}

// The display still gives no version. The constructor accepts that and selects for version 0, but
// an update treats the same silence as an error and changes nothing.
TEST_F(PropertiesUpdate, NoVersionAnswerIsALostConnection) {
    try {
        device_->updateDeviceProperties();
        FAIL() << "no exception";
    } catch (const LostConnectionException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"KestrixDevice::updateDeviceProperties -- "
                  L"\n\nCannot get updated protocol version.\n\n");
    }
    expectUnchanged();
}

// Replacement is all or nothing. Version 0x0103 and the new serial number have already been read
// when the firmware request fails, yet the device must go on reporting the old serial number and
// families.
TEST_F(PropertiesUpdate, FailingQueryKeepsTheOldStrategies) {
    display_->updateState([](kxsim::DisplayState& s) {
        s.protocolVersion = 0x0103;
        s.serialNumber = "1084A1-25002";
    });
    // The serial number is read, then the firmware version request goes unanswered.
    display_->setMisbehaviour(silentFor(kxsim::request::kFirmwareVersion));
    EXPECT_THROW(device_->updateDeviceProperties(), CannotReadFromPortException);
    expectUnchanged();

    // The retry on the same device shows that the failed attempt left neither the port open nor
    // the device unusable.
    display_->setMisbehaviour({});
    device_->updateDeviceProperties();
    EXPECT_EQ(device_->getSelectedFamilies(), StrategySelection::selectAll(84, 0x0103));
    EXPECT_EQ(device_->getSerialNumber(), L"1084A1-25002");
}

// A clone shares no strategy state with its source: after the update the copy still has the
// families for version 0, while the original has those for 0x0103.
TEST_F(PropertiesUpdate, CopiesKeepTheirOwnStrategies) {
    const auto copy = device_->clone();
    display_->updateState([](kxsim::DisplayState& s) { s.protocolVersion = 0x0103; });
    device_->updateDeviceProperties();
    EXPECT_EQ(copy->getSelectedFamilies(), StrategySelection::selectAll(84, 0));
    EXPECT_EQ(device_->getSelectedFamilies(), StrategySelection::selectAll(84, 0x0103));
}

}  // namespace
}  // namespace ZoDor
