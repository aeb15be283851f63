/*
 * Plays out the sharing of one display between HidPort and a resident driver, using a virtual
 * device, a fake driver and a virtual clock. A test plugs a device, sets up the fake driver, then
 * opens a port and compares the messages the driver recorded and the time slept with exact values.
 * Where the driver has to hold the display, HeldDevice opens a handle first, and the driver's
 * hooks drop or reopen it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/platform/VirtualHidDevice.h"
#include "devicelib/port/HidPort.h"
#include "devicelib/port/ResidentDriver.h"
#include "tests/support/FakeResidentDriver.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PrivateSessionBus.h"

namespace {

using namespace ZoDor;
using kxtest::FakeResidentDriver;
using Message = FakeResidentDriver::Message;

// A resident driver that holds the display the way our port would: an open handle of its own.
class HeldDevice {
public:
    explicit HeldDevice(const std::wstring& path) : path_(path) { take(); }

    void take() {
        std::lock_guard lock(mutex_);
        // Keeps a handle that is already open; without this test a repeated take would open the
        // path again while the old handle still occupied it.
        if (!handle_) {
            handle_ = hidBackendFor(path_)->open(path_).handle;
        }
    }
    void release() {
        std::lock_guard lock(mutex_);
        handle_.reset();
    }
    bool held() const {
        std::lock_guard lock(mutex_);
        return handle_ != nullptr;
    }

private:
    std::wstring path_;
    mutable std::mutex mutex_;  // the driver's hooks run on its own thread
    std::unique_ptr<HidDeviceHandle> handle_;
};

class HidResidentDriverTest : public ::testing::Test {
protected:
    // The instance outlives a single test, so whatever an earlier one left in it is cleared first.
    void SetUp() override { ResidentDriver::instance().reset(); }

    std::unique_ptr<VirtualHidDevice> plug(std::uint16_t productId) {
        VirtualHidDescription d;
        d.productId = productId;
        d.name = "held";
        return std::make_unique<VirtualHidDevice>(d);
    }

    kxtest::PrivateSessionBus bus_;
    kxtest::HidTestFolder folder_;
    VirtualClock clock_;
    // Must stay below clock_, which it refers to: members are destroyed in reverse, so the
    // override ends before the clock does.
    ScopedClockOverride clockOverride_{clock_};
    const std::uint32_t m_ = FakeResidentDriver::serverMessage();
};

TEST_F(HidResidentDriverTest, DriverThatReleasesTheDeviceGetsItBackOnClose) {
    auto device = plug(0x0054);
    HeldDevice held(device->path());
    ASSERT_TRUE(held.held());
    FakeResidentDriver driver(FakeResidentDriver::Kind::DriverServer, 0);
    // The hooks capture held by reference and run on the driver's thread, so held is declared
    // before driver and outlives it.
    driver.onRelease([&] { held.release(); });
    driver.onTakeBack([&] { held.take(); });

    auto port = std::make_unique<HidPort>(device->path());
    EXPECT_EQ(driver.received(), (std::vector<Message>{{m_, 1, 2}, {m_, 100, 1}}));
    EXPECT_EQ(clock_.sleptMilliseconds(), 1500u + 50u + 300u);
    EXPECT_FALSE(held.held());

    const std::uint8_t report[] = {0x01, 0x01, 'r'};
    ASSERT_TRUE(device->sendReport(report, sizeof report));
    EXPECT_EQ(port->readByte(), 'r');

    // The clock's total keeps growing, so closing is measured as a difference, whereas received()
    // below lists the opening messages again.
    const std::uint64_t slept = clock_.sleptMilliseconds();
    port.reset();
    EXPECT_EQ(driver.received(), (std::vector<Message>{{m_, 1, 2}, {m_, 100, 1}, {m_, 100, 0}}));
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 50u + ResidentDriver::kResumeWaitMs);
    EXPECT_TRUE(held.held());
}

// A driver that reports a COM port in use is not asked to release a USB-HID device.
TEST_F(HidResidentDriverTest, DriverOnAComPortKeepsTheDevice) {
    auto device = plug(0x0054);
    HeldDevice held(device->path());
    FakeResidentDriver driver(FakeResidentDriver::Kind::DriverServer, 3);

    try {
        HidPort port(device->path());
        ADD_FAILURE() << "opened a held device";
    } catch (const UnableToOpenPortException& e) {
        EXPECT_EQ(e.getMessage(), L"HidPort::openPort --  Port \"USB-HID\" can't be opened.");
    }
    std::vector<Message> expected;
    // Each of the ten attempts asks the driver, then sends the hand-back message, giving 20
    // messages and one kResumeWaitMs per attempt. No {m_, 100, 1} appears among them.
    for (int attempt = 0; attempt < 10; ++attempt) {
        expected.push_back({m_, 1, 2});
        expected.push_back({m_, 100, 0});
    }
    EXPECT_EQ(driver.received(), expected);
    EXPECT_EQ(clock_.sleptMilliseconds(), 10u * ResidentDriver::kResumeWaitMs);
    EXPECT_TRUE(held.held());
}

// A bridge whose baud rate cannot be set hands the device back at once, without the wait.
TEST_F(HidResidentDriverTest, FailedBaudRateHandsBackImmediately) {
    auto device = plug(0x0036);
    FakeResidentDriver driver(FakeResidentDriver::Kind::DriverServer, 0);
    ASSERT_TRUE(ResidentDriver::instance().findResidentDriver());
    HidPort port(device->path());
    // Unplugged only after the open succeeded, so it is setBaudRate that fails. The single message
    // expected below also shows that opening a free device sent the driver nothing.
    device->unplug();
    const std::uint64_t slept = clock_.sleptMilliseconds();
    EXPECT_THROW(port.setBaudRate(38400), ErrorOnInitializationException);
    EXPECT_EQ(clock_.sleptMilliseconds(), slept);
    EXPECT_EQ(driver.received(), (std::vector<Message>{{m_, 100, 0}}));
}

}  // namespace
