// File transfers over the library's own USB-HID port to a simulated display on a virtual HID
// device: the reports, the serial bridge's baud-rate report and the speed switch of the
// display's line, as a real display on USB would see them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/model/DisplayConfig.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/transfer/TransferFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::contentOf;

// Gives each test a local folder, a virtual clock and the HID surroundings in which a
// KestrixDevice can open a virtual device by its path. No port factory is replaced, so bytes pass
// from the device through the library's port to a HidFrontEnd and on to the SimulatedDisplay. The
// tests compare files at both ends and count the line's speed switches, which tells a bridged link
// from a native one.
class RealHidPort : public ::testing::Test {
protected:
    RealHidPort() {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/kxrealhid-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        local_ = pattern;
    }
    ~RealHidPort() override {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(local_, ignored);
    }

    std::wstring writeLocal(const std::string& name, const Bytes& content) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is handed out.
        std::ofstream(local_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return fromUtf8(local_ + "/" + name);
    }
    Bytes readLocal(const std::string& name) const {
        std::ifstream in(local_ + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    kxtest::NoSessionBus noBus_;
    kxtest::HidTestFolder folder_;
    VirtualClock clock_;
    // Declared after clock_, so it is destroyed first and the override never outlives its clock.
    ScopedClockOverride clockOverride_{clock_};
    std::string local_;
};

TEST_F(RealHidPort, DiRevAzThroughTheBridgeAt115200) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(84));
    kxsim::HidOptions options;
    options.productId = 0x0003;  // a serial bridge
    kxsim::HidFrontEnd hid(display, options);
    ASSERT_TRUE(hid.serialBridge());
    KestrixDevice device(hid.path());
    device.makePath(L"/KXSYS");
    const Bytes file = contentOf(3000);
    device.receiveFile(writeLocal("in", file), L"HELP.KSF", 0, 1, nullptr);
    {
        const kxsim::DisplayState s = display.state();
        ASSERT_NE(s.files.file("/KXSYS/HELP.KSF"), nullptr);
        EXPECT_EQ(s.files.file("/KXSYS/HELP.KSF")->content, file);
        EXPECT_EQ(s.line.switches, 2U);  // to 115200 and back
        EXPECT_EQ(s.line.rate, 19200U);
    }
    device.sendFile(L"HELP.KSF", fromUtf8(local_ + "/out"), 3000, nullptr);
    EXPECT_EQ(readLocal("out"), file);
    // Each transfer adds two switches, up and back: 2 after the upload, 4 after the download.
    // makePath added none.
    EXPECT_EQ(display.state().line.switches, 4U);
    // The bridge keeps a rate of its own, which must return to 19200 together with the display's
    // line or the two could no longer talk.
    EXPECT_EQ(hid.bridgeBaudRate(), 19200U);
    DeviceFileList list;
    EXPECT_EQ(device.sendFileList(&list), 1U);
    EXPECT_EQ(list[0]->fullPath(), L"/KXSYS/HELP.KSF");
}

TEST_F(RealHidPort, DiRevAzOverNativeHidDoesNotSwitch) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(97));
    kxsim::HidFrontEnd hid(display);
    ASSERT_FALSE(hid.serialBridge());
    KestrixDevice device(hid.path());
    const Bytes file = contentOf(1500, 9);
    device.receiveFile(writeLocal("in", file), L"A", 0, 1, nullptr);
    device.sendFile(L"A", fromUtf8(local_ + "/out"), 1500, nullptr);
    EXPECT_EQ(readLocal("out"), file);
    // With no bridge there is no serial speed to raise, so an upload and a download leave the
    // count at 0.
    EXPECT_EQ(display.state().line.switches, 0U);
}

}  // namespace
}  // namespace ZoDor
