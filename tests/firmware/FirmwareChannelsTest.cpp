// Firmware uploads through the device facade over real channels to simulated displays: a
// pseudo-terminal COM port, a serial-bridge virtual HID device and a native virtual HID
// device that comes back under a new path after each restart. The protocol waits run on the
// virtual clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Clock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PacedVirtualClock.h"
#include "tests/support/RecordingUploadSink.h"
#include "tests/support/ScopedComPortMap.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FirmwareChannels : public ::testing::Test {
protected:
    FirmwareChannels() {
        // Answers on a real channel take real time; a silent wait is counted as passed only
        // after this much of it.
        clock_.virtualClock().setRealSliceMilliseconds(200);
    }

    kxtest::ScopedComPortMap map_;
    kxtest::HidTestFolder hidFolder_;
    kxtest::PacedVirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    kxtest::FirmwareFolder folder_;
    kxtest::RecordingUploadSink sink_;
};

TEST_F(FirmwareChannels, EpromOnAPseudoTerminalComPort) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(116);
    config.epromAddressBits = 2;  // four banks: the erase too
    kxsim::SimulatedDisplay display(config);
    kxsim::PtyOptions options;
    options.comNumber = 5;
    options.comMapFile = map_.file();
    kxsim::PtyFrontEnd pty(display, options);
    const Bytes first = kxtest::firmwareBytes(1200, 1);
    const Bytes second = kxtest::firmwareBytes(900, 2);
    const std::wstring path = folder_.write("L40.H00", kxtest::hexText(first));
    folder_.write("L40.H01", kxtest::hexText(second));

    KestrixDevice device(5);
    device.loadFirmware(path, &sink_);

    const kxsim::EpromLoaderState eprom = display.state().eprom;
    EXPECT_EQ(eprom.flash.read(0, first.size()), first);
    EXPECT_EQ(eprom.flash.read(0x10000, second.size()), second);
    EXPECT_EQ(eprom.flash.erasures(), 1u);
    EXPECT_EQ(eprom.flashSwitches, 1u);
    EXPECT_EQ(sink_.steps().back(), UploadStep::SwitchingToFlashMode);
}

TEST_F(FirmwareChannels, EpromOverASerialBridgeHidDevice) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(5));
    kxsim::HidFrontEnd hid(display);
    ASSERT_TRUE(hid.serialBridge());
    const Bytes data = kxtest::firmwareBytes(1500, 3);
    KestrixDevice device(hid.path());
    device.loadFirmware(folder_.write("C40.H00", kxtest::hexText(data, 0x0800)), &sink_);
    EXPECT_EQ(display.state().eprom.flash.read(0x0800, data.size()), data);
    EXPECT_EQ(display.state().eprom.flashSwitches, 1u);
    EXPECT_TRUE(hid.bridgeInitialised());
}

TEST_F(FirmwareChannels, IapOverANativeHidDeviceThatComesBackUnderNewPaths) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
    config.restartMs = 1200;
    kxsim::SimulatedDisplay display(config);
    std::vector<std::wstring> paths;
    std::mutex pathsMutex;
    kxsim::HidOptions options;
    options.onPlugIn = [&](const std::wstring& path) {
        std::lock_guard<std::mutex> lock(pathsMutex);
        paths.push_back(path);
    };
    kxsim::HidFrontEnd hid(display, options);
    const std::wstring first = hid.path();
    KestrixDevice device(first);
    ASSERT_EQ(device.getFirmwareVersion(), L"3.12_normal_mode");
    const Bytes data = kxtest::firmwareBytes(2500, 4);

    device.loadFirmware(folder_.write("KX84.hex", kxtest::hexText(data, 0x10000)), &sink_);

    const kxsim::DisplayState state = display.state();
    EXPECT_EQ(state.iap.flash.read(0x10000, data.size()), data);
    EXPECT_EQ(state.iap.restarts, 3u);
    EXPECT_EQ(state.firmware.minor, 13);
    EXPECT_NE(device.getHidPath(), first);
    EXPECT_EQ(device.getHidPath(), hid.path());
    {
        std::lock_guard<std::mutex> lock(pathsMutex);
        EXPECT_EQ(paths.size(), 4u);  // at the start and after each restart
    }
    device.updateDeviceProperties();
    EXPECT_EQ(device.getFirmwareVersion(), L"3.13_normal_mode");
}

}  // namespace
}  // namespace ZoDor
