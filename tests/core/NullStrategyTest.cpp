/*
 * Checks that a device of an unknown model refuses each listed operation with an exception whose
 * text names the refusing class and method. A table pairs each device call with its expected
 * message prefix; a parameterized test builds a fresh device per row, makes the call, and compares
 * the whole message and then the state of the port. The other tests cover queries that answer
 * instead of throwing, and call null strategies directly for operations that the table doesn't
 * reach. The argument objects at namespace scope are shared by the rows, so no row may rely on
 * their content.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/NoDeviceMaintenanceStrategy.h"
#include "devicelib/core/NoFileTransferStrategy.h"
#include "devicelib/core/NoFirmwareUploadStrategy.h"
#include "devicelib/core/NoMonitorModeStrategy.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/ScriptedPort.h"

namespace {

using kxtest::FakeDevice;
using kxtest::ScriptedPort;
using ZoDor::KestrixDevice;

// Being a view, it has to be turned into a std::wstring at each use, because operator+ doesn't
// join a std::wstring and a view in C++20.
constexpr std::wstring_view kNotSupported =
    L"Service isn't supported for currently selected device.";

// What a null strategy's operation throws.
template <class Call>
std::wstring messageOf(Call&& call) {
    // Fixes the exception type in one place, so the tests only pass the call to make.
    return kxtest::messageOf<ZoDor::WrongProtocolVersionException>(std::forward<Call>(call));
}

// One row: a device call and the part of the message that comes before the shared text. The prefix
// carries its own separator because the rows differ: most end in " -- ", but hasValidSerialNumber
// and hasDefaultSerialNumber end in a single space.
struct NullCase {
    const char* name;
    std::function<void(KestrixDevice&)> call;
    std::wstring prefix;
};

// Arguments for operations that take a reference or a pointer. At namespace scope they can be used
// by the table's lambdas without a capture, and they are still alive when a stored lambda runs,
// long after nullCases() has returned.
std::array<std::uint8_t, 256> dots{};
ZoDor::BrailleTablesNames names;
ZoDor::BatteryInfo battery;
ZoDor::DeviceDateTime dateTime;
ZoDor::ServiceInfo info;
ZoDor::DeviceFileList list;

// The prefix tells which class throws, and that can't be guessed from the device method's name:
// isAvailable is refused as isMassStorageProtocolActive, restartSystem by the firmware upload
// strategy and startRDX by the monitor mode strategy. When a device method is routed to another
// strategy, its row has to change too.
std::vector<NullCase> nullCases() {
    return {
        {"isAvailable", [](KestrixDevice& d) { d.isAvailable(); },
         L"NoDeviceMaintenanceStrategy::isMassStorageProtocolActive -- "},
        {"block", [](KestrixDevice& d) { d.block(); },
         L"NoDeviceMaintenanceStrategy::lockMassStorageProtocol -- "},
        {"unblock", [](KestrixDevice& d) { d.unblock(); },
         L"NoDeviceMaintenanceStrategy::releaseMassStorageProtocol -- "},
        {"receiveFile", [](KestrixDevice& d) { d.receiveFile(L"a", L"b", 0, 1, nullptr); },
         L"NoFileTransferStrategy::receiveFile -- "},
        {"sendFile", [](KestrixDevice& d) { d.sendFile(L"a", L"b", 10, nullptr); },
         L"NoFileTransferStrategy::sendFile -- "},
        {"sendFileList", [](KestrixDevice& d) { d.sendFileList(&list); },
         L"NoFileTransferStrategy::sendFileList -- "},
        {"sendFolderList", [](KestrixDevice& d) { d.sendFolderList(&list); },
         L"NoFileTransferStrategy::sendFolderList -- "},
        {"sendDiskSpace",
         [](KestrixDevice& d) {
             // The call needs somewhere to put its results, but it is expected to throw, so
             // nothing reads them.
             std::uint64_t a = 0;
             std::uint64_t b = 0;
             d.sendDiskSpace(a, b);
         },
         L"NoFileTransferStrategy::sendDiskSpace -- "},
        {"deleteFile", [](KestrixDevice& d) { d.deleteFile(L"x"); },
         L"NoFileTransferStrategy::deleteFile -- "},
        {"renameFile", [](KestrixDevice& d) { d.renameFile(L"x", L"y"); },
         L"NoFileTransferStrategy::renameFile -- "},
        {"changeDirectory", [](KestrixDevice& d) { d.changeDirectory(L"/KXSYS"); },
         L"NoFileTransferStrategy::changeDirectory -- "},
        {"makePath", [](KestrixDevice& d) { d.makePath(L"/KXSYS/LANGUAGE"); },
         L"NoFileTransferStrategy::makePath -- "},
        {"stopMonitorMode", [](KestrixDevice& d) { d.stopMonitorMode(); },
         L"NoMonitorModeStrategy::stopMonitorMode -- "},
        {"getFirmwareVersion", [](KestrixDevice& d) { d.getFirmwareVersion(); },
         L"NoFirmwareVersionRequestStrategy::getFirmwareVersion -- "},
        {"isBluetoothVersion", [](KestrixDevice& d) { d.isBluetoothVersion(); },
         L"NoIsBluetoothVersionRequestStrategy::isBluetoothVersion -- "},
        {"receiveBrailleTable",
         [](KestrixDevice& d) { d.receiveBrailleTable(dots, L"T", 1, false); },
         L"NoDeviceMaintenanceStrategy::receiveBrailleTable -- "},
        {"getUsedBrailleTables",
         [](KestrixDevice& d) {
             int a = 0;
             int b = 0;
             d.getUsedBrailleTables(a, b);
         },
         L"NoDeviceMaintenanceStrategy::getUsedBrailleTables -- "},
        {"activateBrailleTable", [](KestrixDevice& d) { d.activateBrailleTable(1); },
         L"NoDeviceMaintenanceStrategy::activateBrailleTable -- "},
        {"getBrailleTablesNames", [](KestrixDevice& d) { d.getBrailleTablesNames(names); },
         L"NoDeviceMaintenanceStrategy::getBrailleTablesNames -- "},
        {"deleteFlash", [](KestrixDevice& d) { d.deleteFlash(); },
         L"NoDeviceMaintenanceStrategy::deleteFlash -- "},
        {"doFactoryReset", [](KestrixDevice& d) { d.doFactoryReset(); },
         L"NoDeviceMaintenanceStrategy::doFactoryReset -- "},
        {"restartSystem", [](KestrixDevice& d) { d.restartSystem(true); },
         L"NoFirmwareUploadStrategy::restartSystem -- "},
        {"setBluetoothPin", [](KestrixDevice& d) { d.setBluetoothPin(L"1234"); },
         L"NoDeviceMaintenanceStrategy::setBluetoothPin -- "},
        {"getBluetoothPin",
         [](KestrixDevice& d) {
             // What happens to the old text isn't checked in this row;
             // MaintenanceLeavesThePinBufferEmpty does that on the strategy itself.
             wchar_t pin[8] = L"old";
             d.getBluetoothPin(pin, 8);
         },
         L"NoDeviceMaintenanceStrategy::getBluetoothPin -- "},
        {"requestBatteryInfo", [](KestrixDevice& d) { d.requestBatteryInfo(&battery); },
         L"NoDeviceMaintenanceStrategy::requestBatteryInfo -- "},
        {"startBatteryTestMode", [](KestrixDevice& d) { d.startBatteryTestMode(); },
         L"NoDeviceMaintenanceStrategy::startBatteryTestMode -- "},
        {"setRealTimeClock", [](KestrixDevice& d) { d.setRealTimeClock(dateTime); },
         L"NoDeviceMaintenanceStrategy::setRealTimeClock -- "},
        {"getRealTimeClock", [](KestrixDevice& d) { d.getRealTimeClock(&dateTime); },
         L"NoDeviceMaintenanceStrategy::getRealTimeClock -- "},
        {"startRDX", [](KestrixDevice& d) { d.startRDX(); },
         L"NoMonitorModeStrategy::startRDX -- "},
        {"getSerialNumber", [](KestrixDevice& d) { d.getSerialNumber(); },
         L"NoSerialNumberRequestStrategy::getSerialNumber -- "},
        {"setSerialNumber", [](KestrixDevice& d) { d.setSerialNumber(L"1084A1-24001"); },
         L"NoSerialNumberRequestStrategy::setSerialNumber -- "},
        {"hasValidSerialNumber", [](KestrixDevice& d) { d.hasValidSerialNumber(); },
         L"NoSerialNumberRequestStrategy::hasValidSerialNumber "},
        {"hasDefaultSerialNumber", [](KestrixDevice& d) { d.hasDefaultSerialNumber(); },
         L"NoSerialNumberRequestStrategy::hasDefaultSerialNumber "},
        {"getDeliveryYear", [](KestrixDevice& d) { d.getDeliveryYear(); },
         L"NoSerialNumberRequestStrategy::getDeliveryYear -- "},
        {"loadFirmware", [](KestrixDevice& d) { d.loadFirmware(L"fw.hex", nullptr); },
         L"NoFirmwareUploadStrategy::loadFirmware -- "},
        // the file has to reach the device before the processor can be updated
        {"loadBrailleFirmware",
         [](KestrixDevice& d) { d.loadBrailleFirmware(L"8051.hex", nullptr); },
         L"NoFileTransferStrategy::receiveFile -- "},
        {"loadUsbFirmware", [](KestrixDevice& d) { d.loadUsbFirmware(L"vnc2.rom", nullptr); },
         L"NoFileTransferStrategy::receiveFile -- "},
        {"receiveServiceInformation", [](KestrixDevice& d) { d.receiveServiceInformation(info); },
         L"NoServiceInfoMaintenanceStrategy::receiveServiceInformation -- "},
        {"sendServiceInformation", [](KestrixDevice& d) { d.sendServiceInformation(info); },
         L"NoServiceInfoMaintenanceStrategy::sendServiceInformation -- "},
        {"getServiceInformationAndSerialNumber",
         [](KestrixDevice& d) {
             // The refusal that reaches the caller is the one from sendServiceInformation, not one
             // from the serial number strategy, although both kinds of data are asked for. The
             // next row expects the same with the firmware version added.
             wchar_t serial[41];
             d.getServiceInformationAndSerialNumber(info, serial, 41);
         },
         L"NoServiceInfoMaintenanceStrategy::sendServiceInformation -- "},
        {"getServiceInformationSerialNumberAndFirmwareVersion",
         [](KestrixDevice& d) {
             wchar_t serial[41];
             wchar_t version[5];
             d.getServiceInformationSerialNumberAndFirmwareVersion(info, serial, 41, version, 5);
         },
         L"NoServiceInfoMaintenanceStrategy::sendServiceInformation -- "},
    };
}

// GoogleTest finds this function through the namespace of NullCase and uses it to describe a
// parameter. Without it a failing row would be shown as raw bytes.
void PrintTo(const NullCase& c, std::ostream* out) { *out << c.name; }

// Holds no state: each test builds its device in its own body, so one row can't leave a changed
// device behind for the next.
class DeviceWithNullStrategies : public ::testing::TestWithParam<NullCase> {};

// A model the library does not know (code 133) gets a null strategy for every interface.
TEST_P(DeviceWithNullStrategies, EveryOperationNamesTheNullStrategy) {
    FakeDevice fixture(133);
    // The set is left empty, so the test supplies no strategy of its own. The fixture stays in
    // scope for the whole test because its port counters are read after the call.
    KestrixDevice& device = fixture.build(ZoDor::StrategySet{});

    // Compares the full text, so a wrong class, method or separator fails the row. For "block" it
    // is "NoDeviceMaintenanceStrategy::lockMassStorageProtocol -- Service isn't supported for
    // currently selected device."
    EXPECT_EQ(messageOf([&] { GetParam().call(device); }),
              GetParam().prefix + std::wstring(kNotSupported));
    // Whatever failed, the port is given back.
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(device.getPortState(), ZoDor::PortState::Idle);
    // Compares the two counts with each other and not with a fixed number, so the check also holds
    // for an operation that is refused before a port is opened (0 and 0).
    EXPECT_EQ(fixture.ports.closed(), fixture.ports.opened());
}

// Turns each row into a test of its own, for example
// Operations/DeviceWithNullStrategies.EveryOperationNamesTheNullStrategy/block, so one failing
// operation doesn't hide the others.
INSTANTIATE_TEST_SUITE_P(Operations, DeviceWithNullStrategies, ::testing::ValuesIn(nullCases()),
                         [](const ::testing::TestParamInfo<NullCase>& param) {
                             // GoogleTest accepts only unique, non-empty names made of letters,
                             // digits and underscores, so a new row needs a name of that form that
                             // no other row has.
                             return std::string(param.param.name);
                         });

// A plain TEST can share the suite name with the TEST_P above, because the parameterized tests are
// registered with "Operations/" in front and so form a separate suite.
TEST(DeviceWithNullStrategies, QueriesWithoutServiceAnswerNoWithoutThrowing) {
    FakeDevice fixture(133);
    KestrixDevice& device = fixture.build(ZoDor::StrategySet{});
    EXPECT_FALSE(device.isVellixFamily());
    EXPECT_FALSE(device.isBrailleSystemFamily());
    // The opposite answer to the two queries above: with no monitor mode to run, the device counts
    // as idle.
    EXPECT_TRUE(device.isMonitorModeIdle());
    // Stopping something that was not started has to return quietly. There is no EXPECT around
    // these two calls because an exception would fail the test by itself.
    device.cancelTransfer();
    device.abortMonitorMode();
    // Of the codes 0 to 40, 0 is the only one expected to be supported without a real strategy,
    // which is why the loop starts at 1.
    EXPECT_TRUE(device.isServiceSupported(0));
    for (int code = 1; code <= 40; ++code) {
        EXPECT_FALSE(device.isServiceSupported(code)) << code;
    }
    EXPECT_FALSE(device.supportsDirectories());
    // Covers all the calls above, the two cancelling ones included: they have to be answered
    // without opening a port.
    EXPECT_EQ(fixture.ports.opened(), 0);
}

// The expected text says "NoMonitorodeStrategy", which differs from the class name. The message is
// compared in full, so this spelling has to stay the same here and in the strategy.
TEST(NullStrategies, NullMonitorStopRdxKeepsItsHistoricalPrefix) {
    ZoDor::NoMonitorModeStrategy strategy;
    ScriptedPort port;
    EXPECT_EQ(messageOf([&] { strategy.stopRDX(port); }),
              L"NoMonitorodeStrategy::stopRDX -- " + std::wstring(kNotSupported));
    EXPECT_FALSE(strategy.isMonitorModeActive());
    strategy.abortMonitorMode();
    // The refused stopRDX and the abort must both leave the port alone, so not a single byte may
    // have been written.
    EXPECT_TRUE(port.written().empty());
}

// These operations have no row in the table above, so they are called on the strategy itself. The
// three mass storage refusals name NoMassStorageProtocolStrategy although the object is a
// NoFileTransferStrategy; the prefix follows the class that the message names, not the object's
// type.
TEST(NullStrategies, FileTransferHasNoDirectoriesAndNoMassStorageCommands) {
    ZoDor::NoFileTransferStrategy strategy;
    ScriptedPort port;
    // The lambdas capture strategy and port by reference, so both have to be declared before this
    // list and outlive it.
    const std::vector<std::pair<std::function<void()>, std::wstring>> cases = {
        {[&] { strategy.makeDirectory(port, L"/KXSYS"); },
         L"NoFileTransferStrategy::makeDirectory -- "},
        {[&] { strategy.checkMassStorageProtocolActive(port); },
         L"NoMassStorageProtocolStrategy::checkMassStorageProtocolActive -- "},
        {[&] { strategy.lockMassStorageProtocol(port); },
         L"NoMassStorageProtocolStrategy::lockMassStorageProtocol -- "},
        {[&] { strategy.releaseMassStorageProtocol(port); },
         L"NoMassStorageProtocolStrategy::releaseMassStorageProtocol -- "},
    };
    for (const auto& [call, prefix] : cases) {
        EXPECT_EQ(messageOf(call), prefix + std::wstring(kNotSupported));
    }
    // Comes after the four refusals so that the check below covers all five calls: none of them
    // may write to the port.
    strategy.cancelTransfer();
    EXPECT_TRUE(port.written().empty());
}

// In the table, loadBrailleFirmware and loadUsbFirmware already fail at receiveFile and don't get
// as far as the processor update. Calling the upload strategy directly is what brings out its own
// refusals.
TEST(NullStrategies, FirmwareUploadCancelDoesNothingAndProcessorUpdatesAreRefused) {
    ZoDor::NoFirmwareUploadStrategy strategy;
    ScriptedPort port;
    // No upload is running at this point, and the call still has to return without throwing.
    strategy.cancel();
    EXPECT_EQ(messageOf([&] { strategy.executeBrailleFirmwareUpdate(port, L"8051.hex", nullptr); }),
              L"NoFirmwareUploadStrategy::executeBrailleFirmwareUpdate -- " +
                  std::wstring(kNotSupported));
    EXPECT_EQ(
        messageOf([&] { strategy.executeUsbFirmwareUpdate(port, L"vnc2.rom", nullptr); }),
        L"NoFirmwareUploadStrategy::executeUsbFirmwareUpdate -- " + std::wstring(kNotSupported));
}

TEST(NullStrategies, MaintenanceLeavesThePinBufferEmpty) {
    ZoDor::NoDeviceMaintenanceStrategy strategy;
    ScriptedPort port;
    // Starts with text in it, so a buffer that the strategy left untouched would fail the
    // comparison below. The text takes seven of the eight elements, the closing zero included.
    wchar_t pin[8] = L"secret";
    EXPECT_THROW(strategy.getBluetoothPin(port, pin, 8), ZoDor::WrongProtocolVersionException);
    // The conversion stops at the first zero, so this shows that pin[0] was cleared even though
    // the call threw; later elements aren't looked at. A caller that swallows the exception reads
    // an empty PIN and not leftover text.
    EXPECT_EQ(std::wstring(pin), L"");
}

TEST(NullStrategies, ClonesAreNewNullStrategiesOfTheSameClass) {
    ZoDor::NoFileTransferStrategy fileTransfer;
    ZoDor::NoDeviceMaintenanceStrategy maintenance;
    ZoDor::NoFirmwareUploadStrategy firmware;
    ZoDor::NoMonitorModeStrategy monitor;
    auto a = fileTransfer.clone();
    auto b = maintenance.clone();
    auto c = firmware.clone();
    auto d = monitor.clone();
    // clone() is used through a base pointer, so a dynamic_cast is needed to see the real class;
    // it gives null for a clone of any other class.
    EXPECT_NE(dynamic_cast<ZoDor::NoFileTransferStrategy*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZoDor::NoDeviceMaintenanceStrategy*>(b.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZoDor::NoFirmwareUploadStrategy*>(c.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZoDor::NoMonitorModeStrategy*>(d.get()), nullptr);
    // The cast makes both sides pointers to the same base, so their addresses can be compared: a
    // clone() that handed back the original would make them equal.
    EXPECT_NE(a.get(), static_cast<ZoDor::FileTransferStrategy*>(&fileTransfer));
}

}  // namespace
