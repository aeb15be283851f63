/*
 * Checks what the device's operations do, using fake strategies that write each call with its
 * arguments into a shared log, and a fake port factory that counts openings, clears and closings.
 * One table covers calls that are simply passed on; another covers the processor firmware, which
 * is stored, used and deleted in one go. Separate tests cover progress conversion, bounded text
 * copies, changing the HID port in the middle of an operation, and cancelling while strategies are
 * replaced. Services, hooks and strategy sets are put in place before build(), and the log is read
 * after the call.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/FileTransferSink.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/support/FakeStrategies.h"

namespace {

using Log = std::vector<std::string>;
using kxtest::eventually;
using kxtest::FakeDevice;
using kxtest::MonitorControl;
using ZoDor::KestrixDevice;
using ZoDor::PortState;

// Stands for the application's end of the progress chain and keeps the processor and percentage of
// each report in order.
class AppSink final : public ZoDor::SecondaryFirmwareUploadProgressSink {
public:
    void onProgress(KestrixDevice*, ZoDor::SecondaryProcessor processor, std::wstring_view,
                    int percent) override {
        reports.push_back({processor, percent});
    }
    std::vector<std::pair<ZoDor::SecondaryProcessor, int>> reports;
};

// Ignores its reports. It exists so that a non-null sink can be passed, which the log shows as
// "sink" rather than "null".
class TransferSink final : public ZoDor::FileTransferSink {
public:
    void onProgress(KestrixDevice*, std::wstring_view, std::uint32_t, std::uint32_t, std::uint64_t,
                    std::uint64_t, std::uint64_t, std::uint64_t) override {}
};

// Sets just the last of the 256 bytes. The value 0x3F appears in the log as 63, so the table must
// have arrived with its last byte in place.
std::array<std::uint8_t, 256> dotsWithLast(std::uint8_t last) {
    std::array<std::uint8_t, 256> dots{};
    dots[255] = last;
    return dots;
}

struct ForwardCase {
    const char* name;
    std::function<void(KestrixDevice&)> call;
    // The complete log expected after the call, in order; an extra call to a strategy fails the
    // case just as a missing one does.
    Log calls;
    // Whether the operation opens the port. Queries answered by a strategy's stored data, and
    // calls that return early, do not.
    bool usesPort;
};

// GoogleTest uses this to show the parameter; without it a failing case would be printed as raw
// bytes.
void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

// At namespace scope because the lambda in the table uses it without a capture, long after
// forwardCases() has returned.
TransferSink transferSink;

// Each row makes the call and checks the values that come back; the log and the port counters are
// checked by the test that runs it. Rows that make two calls list two log entries.
std::vector<ForwardCase> forwardCases() {
    return {
        {"isAvailable",
         [](KestrixDevice& d) { EXPECT_TRUE(d.isAvailable()); },
         {"maintenance.isMassStorageProtocolActive()"},
         true},
        {"block",
         [](KestrixDevice& d) { d.block(); },
         {"maintenance.lockMassStorageProtocol()"},
         true},
        {"unblock",
         [](KestrixDevice& d) { d.unblock(); },
         {"maintenance.releaseMassStorageProtocol()"},
         true},
        {"receiveFile",
         [](KestrixDevice& d) { d.receiveFile(L"/fw/MSG.KSF", L"MSG.KSF", 0, 1, &transferSink); },
         {"fileTransfer.receiveFile(/fw/MSG.KSF,MSG.KSF,0,1,sink)"},
         true},
        {"sendFile",
         [](KestrixDevice& d) { d.sendFile(L"LOG.TXT", L"/tmp/log.txt", 5000000000, nullptr); },
         {"fileTransfer.sendFile(LOG.TXT,/tmp/log.txt,5000000000,null)"},
         true},
        {"sendFileList",
         [](KestrixDevice& d) {
             // One entry goes in and 2 comes back, so the entry that was already there counts too.
             // The folder list below starts empty and gives 1.
             ZoDor::DeviceFileList list;
             list.push_back(
                 std::make_unique<ZoDor::DeviceFileEntry>(L"/x", ZoDor::DeviceDateTime{}, 0, 0));
             EXPECT_EQ(d.sendFileList(&list), 2u);
         },
         {"fileTransfer.sendFileList()"},
         true},
        {"sendFolderList",
         [](KestrixDevice& d) {
             ZoDor::DeviceFileList list;
             EXPECT_EQ(d.sendFolderList(&list), 1u);
             EXPECT_TRUE(list.front()->isFolder());
         },
         {"fileTransfer.sendFolderList()"},
         true},
        {"sendDiskSpace",
         [](KestrixDevice& d) {
             std::uint64_t first = 0;
             std::uint64_t free = 0;
             d.sendDiskSpace(first, free);
             EXPECT_EQ(first, 7u);
             // This needs more than 32 bits; cut to 32 it would come back as 1.
             EXPECT_EQ(free, 0x1'0000'0001ULL);
         },
         {"fileTransfer.sendDiskSpace()"},
         true},
        {"deleteFile",
         [](KestrixDevice& d) { d.deleteFile(L"HELP.KSF"); },
         {"fileTransfer.deleteFile(HELP.KSF)"},
         true},
        {"renameFile",
         [](KestrixDevice& d) { d.renameFile(L"A.KSF", L"B.KSF"); },
         {"fileTransfer.renameFile(A.KSF,B.KSF)"},
         true},
        {"changeDirectory",
         [](KestrixDevice& d) { d.changeDirectory(L"/KXSYS"); },
         {"fileTransfer.changeDirectory(/KXSYS)"},
         true},
        {"makePath",
         [](KestrixDevice& d) { d.makePath(L"/KXSYS/LANGUAGE"); },
         {"fileTransfer.makePath(/KXSYS/LANGUAGE)"},
         true},
        {"receiveBrailleTable",
         [](KestrixDevice& d) { d.receiveBrailleTable(dotsWithLast(0x3F), L"German", 4, true); },
         {"maintenance.receiveBrailleTable(63,German,4,yes)"},
         true},
        {"getUsedBrailleTables",
         [](KestrixDevice& d) {
             int first = 0;
             int second = 0;
             d.getUsedBrailleTables(first, second);
             // The two numbers differ from each other and from the initial 0, so swapped or unset
             // outputs would show.
             EXPECT_EQ(first, 3);
             EXPECT_EQ(second, 9);
         },
         {"maintenance.getUsedBrailleTables()"},
         true},
        {"activateBrailleTable",
         [](KestrixDevice& d) { d.activateBrailleTable(5); },
         {"maintenance.activateBrailleTable(5)"},
         true},
        {"getBrailleTablesNames",
         [](KestrixDevice& d) {
             ZoDor::BrailleTablesNames names;
             d.getBrailleTablesNames(names);
             EXPECT_EQ(names.slotOf(L"German"), 2);
         },
         {"maintenance.getBrailleTablesNames()"},
         true},
        {"deleteFlash",
         [](KestrixDevice& d) { d.deleteFlash(); },
         {"maintenance.deleteFlash()"},
         true},
        {"doFactoryReset",
         [](KestrixDevice& d) { d.doFactoryReset(); },
         {"maintenance.doFactoryReset()"},
         true},
        {"restartSystem",
         [](KestrixDevice& d) {
             // Both answers are checked in one row, so the strategy's result must be passed back
             // and not replaced by a fixed value. This makes two log entries and two port
             // openings.
             EXPECT_TRUE(d.restartSystem(true));
             EXPECT_FALSE(d.restartSystem(false));
         },
         {"firmware.restartSystem(yes)", "firmware.restartSystem(no)"},
         true},
        {"setBluetoothPin",
         [](KestrixDevice& d) { d.setBluetoothPin(L"0815"); },
         {"maintenance.setBluetoothPin(0815)"},
         true},
        {"getBluetoothPin",
         [](KestrixDevice& d) {
             // Room for three characters holds two of the PIN and the terminator, hence "12".
             wchar_t pin[3] = L"";
             d.getBluetoothPin(pin, 3);
             EXPECT_EQ(std::wstring(pin), L"12");
         },
         {"maintenance.getBluetoothPin(3)"},
         true},
        {"requestBatteryInfo",
         [](KestrixDevice& d) {
             ZoDor::BatteryInfo info;
             d.requestBatteryInfo(&info);
             EXPECT_EQ(info.value1, 4100);
             // A null sink is accepted and passed on; the second log entry shows it as null.
             d.requestBatteryInfo(nullptr);
         },
         {"maintenance.requestBatteryInfo(sink)", "maintenance.requestBatteryInfo(null)"},
         true},
        {"startBatteryTestMode",
         [](KestrixDevice& d) { d.startBatteryTestMode(); },
         {"maintenance.startBatteryTestMode()"},
         true},
        {"setRealTimeClock",
         [](KestrixDevice& d) {
             d.setRealTimeClock(ZoDor::DeviceDateTime{2030, 12, 31, 23, 59, 58});
         },
         {"maintenance.setRealTimeClock(2030-12-31 23:59:58)"},
         true},
        {"getRealTimeClock",
         [](KestrixDevice& d) {
             ZoDor::DeviceDateTime dt;
             d.getRealTimeClock(&dt);
             EXPECT_EQ(dt.year, 2031);
         },
         {"maintenance.getRealTimeClock(sink)"},
         true},
        {"startRDX", [](KestrixDevice& d) { d.startRDX(); }, {"monitor.startRDX()"}, true},
        {"setSerialNumber",
         [](KestrixDevice& d) { d.setSerialNumber(L"1084A1-24002"); },
         {"serialNumber.setSerialNumber(1084A1-24002)"},
         true},
        {"loadFirmware",
         [](KestrixDevice& d) { d.loadFirmware(L"/fw/KX84.hex", nullptr); },
         {"firmware.loadFirmware(/fw/KX84.hex,null)"},
         true},
        {"receiveServiceInformation",
         [](KestrixDevice& d) {
             ZoDor::ServiceInfo info;
             // A number that differs from the 4711 the fake fills in for the opposite direction,
             // so the log proves that the caller's data was passed on.
             info.number = 5;
             d.receiveServiceInformation(info);
         },
         {"serviceInfo.receiveServiceInformation(5)"},
         true},
        {"sendServiceInformation",
         [](KestrixDevice& d) {
             ZoDor::ServiceInfo info;
             d.sendServiceInformation(info);
             EXPECT_EQ(info.number, 4711);
         },
         {"serviceInfo.sendServiceInformation()"},
         true},
        // queries that only forward: no port
        {"isVellixFamily",
         [](KestrixDevice& d) { EXPECT_TRUE(d.isVellixFamily()); },
         {"fileTransfer.isVellixFamily()"},
         false},
        {"isBrailleSystemFamily",
         [](KestrixDevice& d) { EXPECT_TRUE(d.isBrailleSystemFamily()); },
         {"maintenance.isBrailleSystemFamily()"},
         false},
        {"getFirmwareVersion",
         [](KestrixDevice& d) { EXPECT_EQ(d.getFirmwareVersion(), L"3.12"); },
         {"firmwareVersion.getFirmwareVersion()"},
         false},
        {"isBluetoothVersion",
         [](KestrixDevice& d) { EXPECT_TRUE(d.isBluetoothVersion()); },
         {"bluetooth.isBluetoothVersion()"},
         false},
        {"getSerialNumber",
         [](KestrixDevice& d) { EXPECT_EQ(d.getSerialNumber(7), L"1084A1-24001"); },
         {"serialNumber.getSerialNumber()"},
         false},
        {"hasValidSerialNumber",
         [](KestrixDevice& d) { EXPECT_TRUE(d.hasValidSerialNumber()); },
         {"serialNumber.hasValidSerialNumber()"},
         false},
        {"hasDefaultSerialNumber",
         [](KestrixDevice& d) { EXPECT_TRUE(d.hasDefaultSerialNumber()); },
         {"serialNumber.hasDefaultSerialNumber()"},
         false},
        {"getDeliveryYear",
         [](KestrixDevice& d) { EXPECT_EQ(d.getDeliveryYear(), 24); },
         {"serialNumber.getDeliveryYear()"},
         false},
        {"cancelTransfer",
         [](KestrixDevice& d) { d.cancelTransfer(); },
         {"firmware.cancel()", "fileTransfer.cancelTransfer()"},
         false},
        // without the services they depend on
        {"fileListOfNothing",
         [](KestrixDevice& d) { EXPECT_EQ(d.sendFileList(nullptr), 0u); },
         {},
         false},
        {"folderListOfNothing",
         [](KestrixDevice& d) { EXPECT_EQ(d.sendFolderList(nullptr), 0u); },
         {},
         false},
        {"clockWithoutClockService",
         [](KestrixDevice& d) { d.synchronizeDateTimeToPc(); },
         {},
         false},
        {"stopRdxWithoutRdxService", [](KestrixDevice& d) { d.stopRDX(); }, {}, true},
    };
}

class Forwarding : public ::testing::TestWithParam<ForwardCase> {};

// Runs one row on a fresh device, so the log and counters hold nothing but that row's effects.
TEST_P(Forwarding, ReachesTheRightStrategyWithItsArguments) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    GetParam().call(device);
    EXPECT_EQ(fixture.fakes.setup->log->entries(), GetParam().calls);
    // Each logged call is a port transaction of its own: restartSystem logs two calls and opens
    // twice. The minimum of 1 is for stopRdxWithoutRdxService, which opens the port and then finds
    // nothing to do.
    const int opens = GetParam().usesPort
                          ? static_cast<int>(std::max<std::size_t>(GetParam().calls.size(), 1))
                          : 0;
    EXPECT_EQ(fixture.ports.opened(), opens);
    EXPECT_EQ(fixture.ports.clears(), opens);
    EXPECT_EQ(fixture.ports.closed(), opens);
    // Anything other than 0 would mean that a transaction was begun and not ended, leaving the
    // port taken for the next operation.
    EXPECT_EQ(device.getTransactionDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, Forwarding, ::testing::ValuesIn(forwardCases()),
                         [](const ::testing::TestParamInfo<ForwardCase>& param) {
                             // The name becomes part of the test's name, so row names must be
                             // unique and made of letters, digits or underscores.
                             return std::string(param.param.name);
                         });

TEST(DeviceOperations, StopRdxReachesTheMonitorOnlyWithItsService) {
    FakeDevice fixture;
    // With this service present the call gets through to the monitor strategy. The table's row
    // without it opens the port but logs nothing.
    fixture.fakes.setup->services = {35};
    fixture.build().stopRDX();
    EXPECT_EQ(fixture.fakes.setup->log->entries(), (Log{"monitor.stopRDX()"}));
}

struct ProcessorCase {
    const char* name;
    bool usb;
    const char* failing;  // operation that throws, "" for none
    // Counts tries, not successes: 0 when the file was not stored, 1 normally, 2 when the first
    // delete fails.
    int deleteAttempts;
    Log calls;
};

void PrintTo(const ProcessorCase& c, std::ostream* out) { *out << c.name; }

class ProcessorFirmware : public ::testing::TestWithParam<ProcessorCase> {};

// The processor firmware is stored on the device, used and deleted again; whatever fails
// after it reached the device, it is deleted (once more at most) and the first failure
// reaches the caller.
TEST_P(ProcessorFirmware, LeavesNoFileBehind) {
    const ProcessorCase& c = GetParam();
    FakeDevice fixture;
    std::string failing = c.failing;
    if (!failing.empty()) {
        // The hook throws in place of the operation's work. The call is logged all the same, so
        // the failing operation still appears in the expected log. The name is captured by value
        // and stays with the hook.
        fixture.fakes.setup->hooks[failing] = [failing] {
            ZoDor::raise<ZoDor::ErrorWhileLoadingHexFileException>(
                {L"fake -- ", ZoDor::fromUtf8(failing)});
        };
    }
    KestrixDevice& device = fixture.build();
    // The path on the computer is given in full, while the device stores, uses and deletes the
    // file under its last part: /fw/vnc2.rom becomes vnc2.rom.
    auto load = [&] {
        if (c.usb) {
            device.loadUsbFirmware(L"/fw/vnc2.rom", nullptr);
        } else {
            device.loadBrailleFirmware(L"/fw/8051.hex", nullptr);
        }
    };
    if (failing.empty()) {
        // Called outside the try block, so that any exception in a case that expects none fails
        // the test.
        load();
    } else {
        try {
            load();
            ADD_FAILURE() << "no exception";
        } catch (const ZoDor::ErrorWhileLoadingHexFileException& e) {
            // The message names the operation that was made to fail, so a failure of the update
            // reaches the caller and is not hidden by the clean-up that follows it.
            EXPECT_EQ(e.getMessage(), L"fake -- " + ZoDor::fromUtf8(failing));
        }
    }
    // Compares the order as well: the delete comes after the update, whether that succeeded or
    // threw.
    EXPECT_EQ(fixture.fakes.setup->log->entries(), c.calls);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), c.deleteAttempts);
    // Storing, updating and deleting share one opening of the port, even when one of them fails.
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_EQ(device.getTransactionDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessorFirmware,
    ::testing::Values(ProcessorCase{"usb",
                                    true,
                                    "",
                                    1,
                                    {"fileTransfer.receiveFile(/fw/vnc2.rom,vnc2.rom,0,1,null)",
                                     "firmware.executeUsbFirmwareUpdate(vnc2.rom,null)",
                                     "fileTransfer.deleteFile(vnc2.rom)"}},
                      ProcessorCase{"braille",
                                    false,
                                    "",
                                    1,
                                    {"fileTransfer.receiveFile(/fw/8051.hex,8051.hex,0,1,null)",
                                     "firmware.executeBrailleFirmwareUpdate(8051.hex,null)",
                                     "fileTransfer.deleteFile(8051.hex)"}},
                      ProcessorCase{"usbFileNotStored",
                                    true,
                                    "fileTransfer.receiveFile",
                                    0,
                                    {"fileTransfer.receiveFile(/fw/vnc2.rom,vnc2.rom,0,1,null)"}},
                      ProcessorCase{"usbUpdateFails",
                                    true,
                                    "firmware.executeUsbFirmwareUpdate",
                                    1,
                                    {"fileTransfer.receiveFile(/fw/vnc2.rom,vnc2.rom,0,1,null)",
                                     "firmware.executeUsbFirmwareUpdate(vnc2.rom,null)",
                                     "fileTransfer.deleteFile(vnc2.rom)"}},
                      ProcessorCase{"brailleUpdateFails",
                                    false,
                                    "firmware.executeBrailleFirmwareUpdate",
                                    1,
                                    {"fileTransfer.receiveFile(/fw/8051.hex,8051.hex,0,1,null)",
                                     "firmware.executeBrailleFirmwareUpdate(8051.hex,null)",
                                     "fileTransfer.deleteFile(8051.hex)"}},
                      // the delete fails, is tried once more, and that failure is ignored
                      ProcessorCase{"usbDeleteFails",
                                    true,
                                    "fileTransfer.deleteFile",
                                    2,
                                    {"fileTransfer.receiveFile(/fw/vnc2.rom,vnc2.rom,0,1,null)",
                                     "firmware.executeUsbFirmwareUpdate(vnc2.rom,null)",
                                     "fileTransfer.deleteFile(vnc2.rom)",
                                     "fileTransfer.deleteFile(vnc2.rom)"}}),
    [](const ::testing::TestParamInfo<ProcessorCase>& param) {
        return std::string(param.param.name);
    });

TEST(DeviceOperations, ProcessorFirmwareProgressRunsThroughTheAdapter) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    // Plays the strategy's part and reports 100 and then 200 of 200 bytes, that is 50 and 100
    // percent of the file transfer.
    fixture.fileTransfer->receiveFileAction = [](KestrixDevice& d, ZoDor::FileTransferSink* sink) {
        ASSERT_NE(sink, nullptr);
        sink->onProgress(&d, L"/fw/vnc2.rom", 1, 1, 200, 200, 100, 100);
        sink->onProgress(&d, L"/fw/vnc2.rom", 1, 1, 200, 200, 200, 200);
    };
    fixture.firmware->processorUpdateAction =
        [&](ZoDor::SecondaryFirmwareUploadProgressSink* sink) {
            // The sink that arrives here is checked for null before use. It takes the update's own
            // percentages, which start again from the bottom.
            ASSERT_NE(sink, nullptr);
            for (int percent : {10, 40, 90, 100}) {
                sink->onProgress(&device, ZoDor::SecondaryProcessor::Usb, L"vnc2.rom", percent);
            }
        };
    AppSink app;
    device.loadUsbFirmware(L"/fw/vnc2.rom", &app);

    std::vector<int> percents;
    for (const auto& [processor, percent] : app.reports) {
        EXPECT_EQ(processor, ZoDor::SecondaryProcessor::Usb);
        percents.push_back(percent);
    }
    // The transfer fills the first half and the update the second. 50 and 100 percent of the
    // transfer become 25 and 50; then 10, 40, 90 and 100 percent of the update become 50 + 5, 50 +
    // 20, 50 + 45 and 50 + 50.
    EXPECT_EQ(percents, (std::vector<int>{25, 50, 55, 70, 95, 100}));
}

// Both combined queries are run with buffers of several sizes, and with the strategies for the
// texts taken away.
TEST(DeviceOperations, ServiceInformationCopiesTextsBoundedAndGoesOnWithoutThem) {
    struct Case {
        bool withStrategies;
        std::size_t capacity;
        std::wstring serial;
        std::wstring version;
    };
    // Capacity counts the terminator. 41 holds both texts, 5 cuts the serial number to "1084"
    // while "3.12" just fits, and 1 leaves room for the terminator alone. Without the strategies
    // the texts are empty, but the service information still arrives.
    for (const Case& c : {Case{true, 41, L"1084A1-24001", L"3.12"}, Case{true, 5, L"1084", L"3.12"},
                          Case{true, 1, L"", L""}, Case{false, 41, L"", L""}}) {
        SCOPED_TRACE(c.capacity);
        FakeDevice fixture;
        ZoDor::StrategySet set = fixture.fakes.all();
        if (!c.withStrategies) {
            // Taken out of the set before the device is built from it, so the device never has
            // these two.
            set.serialNumber.reset();
            set.firmwareVersion.reset();
        }
        KestrixDevice& device = fixture.build(std::move(set));
        ZoDor::ServiceInfo info;
        // Filled with a visible character, so a text that was not written, or was written short,
        // does not pass for an empty one.
        std::vector<wchar_t> serial(c.capacity, L'#');
        std::vector<wchar_t> version(c.capacity, L'#');
        device.getServiceInformationSerialNumberAndFirmwareVersion(
            info, serial.data(), serial.size(), version.data(), version.size());
        EXPECT_EQ(std::wstring(serial.data()), c.serial);
        // The smallest capacity is 1, so the subtraction cannot wrap below zero.
        EXPECT_EQ(std::wstring(version.data()), c.version.substr(0, c.capacity - 1));
        EXPECT_EQ(info.number, 4711);
        EXPECT_EQ(fixture.fakes.setup->log->count("serviceInfo.sendServiceInformation"), 1);
        // All three pieces of data are fetched under one opening. This is checked before the next
        // query, which would add to the counters.
        EXPECT_EQ(fixture.ports.opened(), 1);

        std::vector<wchar_t> serialOnly(c.capacity, L'#');
        device.getServiceInformationAndSerialNumber(info, serialOnly.data(), serialOnly.size());
        EXPECT_EQ(std::wstring(serialOnly.data()), c.serial);
    }
}

TEST(DeviceOperations, ReopenedHidPortReplacesThePortAndItsPath) {
    FakeDevice fixture(84, 0, L"/dev/hidraw1");
    // Still null when the hook below is set, as the device is built afterwards. The hook captures
    // it by reference and runs during loadFirmware(), when it has been filled in.
    KestrixDevice* device = nullptr;
    ZoDor::SerialPort* reopened = nullptr;
    // Starts at a value that no count can have, so a hook that did not run is noticed.
    int closedBeforeReopen = -1;
    fixture.fakes.setup->hooks["firmware.loadFirmware"] = [&] {
        closedBeforeReopen = fixture.ports.closed();
        // Changes the port from inside a running operation, as a strategy would when the display
        // comes back under another path.
        reopened = device->reopenHidPort(L"/dev/hidraw2");
    };
    device = &fixture.build();
    fixture.firmware->loadFirmwareAction = [&](ZoDor::SerialPort&) {
        // The strategy goes on with the new port.
        ASSERT_NE(reopened, nullptr);
        // Uses the returned pointer, since the port that loadFirmware() was started with has been
        // replaced by now.
        reopened->writeByte(0x55);
    };
    device->loadFirmware(L"/fw/KX84.hex", nullptr);

    // The old port was still open when the hook began, so closing it is the work of
    // reopenHidPort() and not of the caller.
    EXPECT_EQ(closedBeforeReopen, 0);
    EXPECT_EQ(fixture.ports.openedNames(),
              (std::vector<std::wstring>{L"/dev/hidraw1", L"/dev/hidraw2"}));
    // The old port is closed by the change and the new one at the end of the operation, so both
    // are accounted for.
    EXPECT_EQ(fixture.ports.closed(), 2);
    EXPECT_EQ(device->getHidPath(), L"/dev/hidraw2");
    EXPECT_EQ(device->getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.ports.written(), (std::vector<std::uint8_t>{0x55}));
}

TEST(DeviceOperations, HidPortThatDoesNotReopenLeavesNoPortBehind) {
    FakeDevice fixture(84, 0, L"/dev/hidraw1");
    KestrixDevice* device = nullptr;
    fixture.fakes.setup->hooks["firmware.loadFirmware"] = [&] {
        // Armed inside the hook, because the opening at the start of loadFirmware() has to
        // succeed.
        fixture.ports.failOpens(1);
        device->reopenHidPort(L"/dev/hidraw2");
    };
    device = &fixture.build();

    EXPECT_THROW(device->loadFirmware(L"/fw/KX84.hex", nullptr), ZoDor::UnableToOpenPortException);
    // The old port was destroyed once; nothing is left to destroy again.
    EXPECT_EQ(fixture.ports.opened(), 1);
    // The old port is given up before the new one is tried, so the failure leaves the device with
    // none. A second closing here would mean that it was destroyed twice.
    EXPECT_EQ(fixture.ports.closed(), 1);
    // The path changes with a successful opening; after a failure the device still has the one
    // that last worked.
    EXPECT_EQ(device->getHidPath(), L"/dev/hidraw1");
    EXPECT_EQ(device->getPortState(), PortState::Idle);
    EXPECT_EQ(device->getTransactionDepth(), 0);

    // The device remains usable: the next operation opens a port of its own and closes it again.
    device->deleteFile(L"x");
    EXPECT_EQ(fixture.ports.opened(), 2);
    EXPECT_EQ(fixture.ports.closed(), 2);
}

TEST(DeviceOperations, ReopenedPathIsCutToItsField) {
    FakeDevice fixture(84, 0, L"/dev/hidraw1");
    KestrixDevice* device = nullptr;
    // 5 characters and 300 more make 305, well over the 260 that the device keeps.
    const std::wstring longPath = L"/dev/" + std::wstring(300, L'h');
    fixture.fakes.setup->hooks["firmware.loadFirmware"] = [&] { device->reopenHidPort(longPath); };
    device = &fixture.build();
    device->loadFirmware(L"/fw/KX84.hex", nullptr);
    // What remains is "/dev/" and 255 of the following characters. The cut raises no error.
    EXPECT_EQ(device->getHidPath(), longPath.substr(0, 260));
}

// Cancel comes from another thread while the worker replaces the strategies after a
// firmware update; the replaced strategies must not be used once freed.
TEST(DeviceOperations, CancelWhileTheStrategiesAreReplaced) {
    FakeDevice fixture(133);
    // Answers one single-byte query and returns nothing for other input; without the reply
    // updateDeviceProperties() would have no answer to work from.
    fixture.ports.setResponder([](std::span<const std::uint8_t> written) {
        if (written.size() == 1 && written[0] == 0x0C) {
            return std::vector<std::uint8_t>{0x06, 0x0C, 0x00, 0x01, 0x16};
        }
        return std::vector<std::uint8_t>{};
    });
    KestrixDevice& device = fixture.build();
    // Written here and read by the other thread without a lock, hence atomic.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done.load()) {
            // This call and the two after it use the strategies or the monitor state without
            // taking the port, so they are not refused during an update and really do run
            // alongside the replacement.
            device.cancelTransfer();
            (void)device.isServiceSupported(11);
            (void)device.isMonitorModeIdle();
        }
    });
    // Repeated to give the two threads many chances to meet, since a single pass could easily miss
    // the moment of replacement.
    for (int i = 0; i < 50; ++i) {
        device.updateDeviceProperties();
    }
    // Must come before the join, as the other thread loops until it sees this.
    done.store(true);
    canceller.join();
    // One opening per update: the calls from the other thread add none.
    EXPECT_EQ(fixture.ports.opened(), 50);
    EXPECT_EQ(fixture.ports.closed(), 50);
    // The strategies in place after the last update do not offer this service, so the device
    // answers from the new set.
    EXPECT_FALSE(device.isServiceSupported(11));
}

}  // namespace
