// The maintenance operations of the facade end to end against the simulated display: the
// device chooses its maintenance strategy by identification and protocol version and runs each
// operation through its port transaction, on a COM port and over USB-HID. The display's state
// shows what arrived.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/transfer/BatteryInfo.h"
#include "devicelib/transfer/BrailleTablesNames.h"
#include "devicelib/transfer/DeviceDateTime.h"
#include "sim/model/DisplayConfig.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

// Drives a KestrixDevice against a simulated display and compares what the calls return with what
// the display's state then holds. The fixture's attach() configures one display, connects it to
// the test's ports and returns a device built on that port, so it has to run before state(), which
// reads the same display. Two parameterised suites repeat one scenario over several device codes,
// protocol versions and links. Two plain tests cover the mass-storage lock, and the flash erase
// followed by a factory reset.
enum class Link { Com, Hid };

// Takes any case struct that has a `name` member, so both suites share it. The names become part
// of the test names and must therefore be unique within a suite and free of blanks and
// punctuation.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

constexpr int kComNumber = 7;

class MaintenanceOverSimulator : public kxtest::SimulatedDisplaysTest {
protected:
    // A display of `code` at `version` on `link`, and the device identified on it.
    std::unique_ptr<KestrixDevice> attach(
        std::uint8_t code, std::uint16_t version, Link link,
        const std::function<void(kxsim::DisplayConfig&)>& adjust = [](kxsim::DisplayConfig&) {}) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(code);
        config.protocolVersion = version;
        // Runs after the version is set and before the display is built, so a test can override
        // any default and the display starts with the result.
        adjust(config);
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        if (link == Link::Com) {
            ports_.attachCom(kComNumber, *display_);
            return std::make_unique<KestrixDevice>(kComNumber);
        }
        // The last argument depends on the code: 84 attaches with 0x0054, while the other HID
        // cases here, 85 and 130, attach with 0x0003.
        return std::make_unique<KestrixDevice>(
            ports_.attachHid(*display_, "maintenance", code == 84 ? 0x0054 : 0x0003));
    }
    // Returns a copy taken at the moment of the call, so a test has to call it again after each
    // operation it wants to check.
    kxsim::DisplayState state() const { return display_->state(); }
};

// Since 7 is odd, the 256 bytes are all different, and a shifted or swapped byte shows in the
// comparison. With seed 84, p[0] is 84, p[1] is 91 and p[25] is 84 + 175 = 259, which wraps to 3.
std::array<std::uint8_t, 256> patterns(std::uint8_t seed) {
    std::array<std::uint8_t, 256> p{};
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return p;
}

struct TableCase {
    const char* name;
    std::uint8_t code;
    std::uint16_t version;
    Link link;
};

class TableInstall : public MaintenanceOverSimulator,
                     public ::testing::WithParamInterface<TableCase> {};

// What the updater does with a table: the first free slot, then activation; a table of the
// same name is found again by name.
TEST_P(TableInstall, GoesIntoTheFirstFreeSlotAndIsActivated) {
    const TableCase& c = GetParam();
    std::unique_ptr<KestrixDevice> device =
        attach(c.code, c.version, c.link, [](kxsim::DisplayConfig& config) {
            // Occupying slot 1 beforehand makes 2 the first free slot, so the test would notice a
            // table written over the old one.
            kxsim::BrailleTableSlot old;
            old.name = "Deutsch";
            config.maintenance.slot(1) = old;
        });
    ASSERT_TRUE(device->isServiceSupported(ServiceCode::kBrailleTableNames));
    BrailleTablesNames names;
    device->getBrailleTablesNames(names);
    EXPECT_EQ(names.slotOf(L"Deutsch"), 1);
    const std::uint8_t slot = names.freeSlot();
    ASSERT_EQ(slot, 2);
    const auto table = patterns(c.code);
    // The final `true` asks for backward search and is checked below as searchBackwards.
    device->receiveBrailleTable(table, L"Fran\u00e7ais", slot, true);
    device->activateBrailleTable(slot);
    int used = 0;
    int active = 0;
    device->getUsedBrailleTables(used, active);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(active, 2);
    // The names have to be read again, because the earlier list was fetched before the new table
    // was stored.
    device->getBrailleTablesNames(names);
    EXPECT_EQ(names.slotOf(L"Fran\u00e7ais"), 2);
    EXPECT_EQ(names.freeSlot(), 3);
    const kxsim::MaintenanceState m = state().maintenance;
    // Slots count from 1 but this array from 0, so slot 2 is tables[1].
    ASSERT_TRUE(m.tables[1].has_value());
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the "a" would be read as part of \xe7.
    EXPECT_EQ(m.tables[1]->name,
              "Fran\xe7"
              "ais");  // in the display's code page
    EXPECT_EQ(m.tables[1]->patterns, table);
    EXPECT_TRUE(m.tables[1]->searchBackwards);
    EXPECT_EQ(m.activeTable, 2);
}

const TableCase kTables[] = {
    {"BrailleSystem428OnCom", 116, 3, Link::Com},
    {"DiRevAzOnHid", 84, 0x0103, Link::Hid},
    {"DiRevAz12OnCom", 97, 0x0102, Link::Com},
    {"DiRevAzWithOlderFilesOnHid", 85, 0x0005, Link::Hid},
};

INSTANTIATE_TEST_SUITE_P(Families, TableInstall, ::testing::ValuesIn(kTables), CaseName());

struct ServiceCase {
    const char* name;
    std::uint8_t code;
    std::uint16_t version;
    Link link;
    // Whether the device is expected to offer the real-time clock; without it the clock calls are
    // skipped.
    bool clock;
};

class ServiceCommands : public MaintenanceOverSimulator,
                        public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceCommands, PinBatteryAndClockRoundTrip) {
    const ServiceCase& c = GetParam();
    std::unique_ptr<KestrixDevice> device =
        attach(c.code, c.version, c.link, [](kxsim::DisplayConfig& config) {
            config.maintenance.battery.chargePercent = 64;
            config.maintenance.battery.charging = true;
        });
    ASSERT_TRUE(device->isServiceSupported(ServiceCode::kDiRevAzQdxMaintenance23));
    device->setBluetoothPin(L"8642");
    EXPECT_EQ(state().maintenance.bluetoothPin, "8642");
    // Starts zeroed, so the text built from it ends within the array even if the call writes
    // nothing.
    std::array<wchar_t, 41> pin{};
    device->getBluetoothPin(pin.data(), pin.size());
    EXPECT_EQ(std::wstring(pin.data()), L"8642");

    BatteryInfo battery;
    device->requestBatteryInfo(&battery);
    // The 64 is the charge set in the configuration above. The whole struct is compared, so a
    // value landing in the wrong field fails too.
    EXPECT_EQ(battery, (BatteryInfo{3950, 2600, 64, 1, 95}));
    device->startBatteryTestMode();
    EXPECT_TRUE(state().maintenance.battery.testMode);
    device->requestBatteryInfo(&battery);
    EXPECT_EQ(battery.value4, 3U);  // the test runs

    EXPECT_EQ(device->isServiceSupported(ServiceCode::kRealTimeClock), c.clock);
    if (c.clock) {
        // Ten seconds before midnight at the end of February in a year without a leap day.
        // Advancing by 12,000 ms crosses second, minute, hour, day and month at once and gives 1
        // March, 00:00:02. The virtual clock moves without real waiting.
        device->setRealTimeClock(DeviceDateTime{2027, 2, 28, 23, 59, 50});
        clock_.virtualClock().advance(12'000);
        DeviceDateTime now;
        device->getRealTimeClock(&now);
        EXPECT_EQ(now, (DeviceDateTime{2027, 3, 1, 0, 0, 2}));
    }
}

const ServiceCase kServices[] = {
    {"DiRevAzOnHid", 84, 0x0103, Link::Hid, true},
    {"LegacyDiRevAzOnCom", 85, 0, Link::Com, true},
    {"QdxOnHid", 130, 0x0100, Link::Hid, false},
};

INSTANTIATE_TEST_SUITE_P(Families, ServiceCommands, ::testing::ValuesIn(kServices), CaseName());

TEST_F(MaintenanceOverSimulator, BlockLocksAndUnblockReleasesTheMassStorage) {
    std::unique_ptr<KestrixDevice> device = attach(84, 0x0103, Link::Hid);
    ASSERT_TRUE(device->isServiceSupported(ServiceCode::kDiRevAzVersion103Maintenance));
    device->block();
    EXPECT_TRUE(state().maintenance.massStorageLocked);
    device->unblock();
    EXPECT_FALSE(state().maintenance.massStorageLocked);
}

TEST_F(MaintenanceOverSimulator, VellixFlashDeleteWaitsForTheEraseAndFactoryResetForNothing) {
    std::unique_ptr<KestrixDevice> device =
        attach(144, 0, Link::Com, [](kxsim::DisplayConfig& config) {
            config.files.store("TEXT", kxsim::StoredFile{});
            // Differs from the "0000" expected after the reset, so the check proves that the reset
            // changed the PIN.
            config.maintenance.setPin("1357");
        });
    // The table is put straight into the state of the running display, so that the erase has both
    // a file and a table to remove.
    display_->updateState([](kxsim::DisplayState& s) {
        s.vellixTables.push_back({"DEUTSCH ", {}});
    });
    device->deleteFlash();
    // Read directly after deleteFlash() returns, so the erase must be complete by then and not
    // merely started.
    EXPECT_EQ(state().files.fileCount(), 0U);
    EXPECT_TRUE(state().vellixTables.empty());
    device->doFactoryReset();
    EXPECT_EQ(state().maintenance.bluetoothPin, "0000");
    // The display answers again at once.
    EXPECT_EQ(device->getSerialNumber(), L"V1440001");
}

}  // namespace
}  // namespace ZoDor
