// The IAP loader's restart and the finding again of the display on USB, over the device
// lists that the enumeration returns, with scripted ports under the virtual clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortState.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/DiRevAzFirmwareUploadStrategy.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/port/ScopedHidDeviceListOverride.h"
#include "tests/support/ScriptedPort.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Paths = std::vector<std::wstring>;
using kxtest::ScriptedPort;
using kxtest::ScriptedPortFactory;

const std::wstring kOld = L"/dev/hidraw1";
const std::wstring kNew = L"/dev/hidraw4";
const std::wstring kOther = L"/dev/hidraw2";

HidDeviceList listOf(const Paths& paths) {
    HidDeviceList list;
    for (const std::wstring& path : paths) {
        list.append(0x54, path);
    }
    return list;
}

std::vector<HidDeviceList> listsOf(const std::vector<Paths>& sequence) {
    std::vector<HidDeviceList> lists;
    for (const Paths& paths : sequence) {
        lists.push_back(listOf(paths));
    }
    return lists;
}

Bytes restartCommand(std::uint8_t mode) { return {0x79, 84, 0x02, 0x99, mode, 0x16}; }
const Bytes kAck = {0x79, 84, 0x02, 0x07, 0x7E, 0x16};

// A Vivanta on USB whose firmware-upload strategy is the real one for its code (a copy of an
// assembled device gets the strategy its code selects), with scripted HID ports.
class IapRestart : public ::testing::Test {
protected:
    IapRestart() {
        ports_.setResponder([this](std::span<const std::uint8_t> written) {
            return answerRestart_ && !written.empty() && written[0] == 0x79 ? kAck : Bytes{};
        });
        device_ = KestrixDevice::assemble(0, kOld, 84, {})->clone();
    }

    bool restart(const std::vector<Paths>& sequence, bool normalMode = true) {
        overrideLists_.reset();  // overrides nest: the old one goes first
        overrideLists_ = std::make_unique<ScopedHidDeviceListOverride>(listsOf(sequence));
        const std::uint64_t start = clock_.elapsed();
        const bool result = device_->restartSystem(normalMode);
        elapsedMs_ = clock_.elapsed() - start;
        return result;
    }

    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    ScriptedPortFactory ports_{ScriptedPort::Semantics::Hid};
    ScopedPortFactoryOverride portsOverride_{ports_};
    bool answerRestart_ = true;
    std::unique_ptr<KestrixDevice> device_;
    std::unique_ptr<ScopedHidDeviceListOverride> overrideLists_;
    std::uint64_t elapsedMs_ = 0;
};

struct Sequence {
    const char* name;
    std::vector<Paths> lists;  // one enumeration each, the last one repeated
    bool found;
    std::wstring reopened;  // empty: no reopen
    std::size_t enumerations;
};

class IapRestartSequences : public IapRestart, public ::testing::WithParamInterface<Sequence> {};

TEST_P(IapRestartSequences, ReopensWhereTheDisplayCameBack) {
    const Sequence& c = GetParam();
    EXPECT_EQ(restart(c.lists), c.found);
    EXPECT_EQ(ports_.written(), restartCommand(0));
    Paths opened = {kOld};
    if (!c.reopened.empty()) {
        opened.push_back(c.reopened);
    }
    EXPECT_EQ(ports_.openedNames(), opened);
    EXPECT_EQ(device_->getHidPath(), c.reopened.empty() ? kOld : c.reopened);
    EXPECT_EQ(overrideLists_->calls(), c.enumerations);
    EXPECT_EQ(ports_.closed(), ports_.opened());
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, IapRestartSequences,
    ::testing::Values(
        // Gone for two polls, then back under a new path.
        Sequence{"backUnderANewPath", {{kOld}, {}, {}, {kNew}}, true, kNew, 4},
        // Back at once under the same path.
        Sequence{"backUnderTheSamePath", {{kOld}, {kOld}}, true, kOld, 2},
        // With one device listed, that one is taken whatever its path.
        Sequence{"theOnlyDevice", {{kOld}, {kOther}}, true, kOther, 2},
        // Two candidates: the one under the device's path.
        Sequence{"twoCandidates", {{kOld, kOther}, {kOther, kOld}}, true, kOld, 2},
        // Two candidates, neither under the device's path: none is guessed.
        Sequence{"twoStrangers", {{kOld, kOther}, {kNew, kOther}}, false, L"", 2},
        // Fewer devices than before after every poll: never back.
        Sequence{"neverBack", {{kOld, kOther}, {kOther}}, false, L"", 1 + 201},
        // The display was not listed before: nothing to wait for, nothing to reopen.
        Sequence{"notListedBefore", {{}}, false, L"", 1}),
    [](const ::testing::TestParamInfo<Sequence>& p) { return std::string(p.param.name); });

TEST_F(IapRestart, WaitsThreeSecondsThenPollsEveryHundredMillisecondsWithinItsBound) {
    EXPECT_TRUE(restart({{kOld}, {}, {}, {kNew}}));
    EXPECT_EQ(elapsedMs_, 3000u + 3 * 100u);
    EXPECT_FALSE(restart({{kNew}, {}}));
    EXPECT_EQ(elapsedMs_, 3000u + 201 * 100u);
}

TEST_F(IapRestart, IntoTheLoaderOrTheFirmware) {
    EXPECT_TRUE(restart({{kOld}}, false));
    EXPECT_TRUE(restart({{kOld}}, true));
    EXPECT_EQ(ports_.written(),
              (Bytes{0x79, 84, 0x02, 0x99, 0x01, 0x16, 0x79, 84, 0x02, 0x99, 0x00, 0x16}));
}

TEST_F(IapRestart, AnUnansweredRestartLooksForNothing) {
    answerRestart_ = false;
    EXPECT_FALSE(restart({{kOld}, {kNew}}));
    EXPECT_EQ(overrideLists_->calls(), 1u);  // the list before the restart only
    EXPECT_EQ(ports_.openedNames(), Paths{kOld});
    EXPECT_EQ(elapsedMs_, 0u);
}

TEST_F(IapRestart, AReopenThatFailsIsPassedOn) {
    overrideLists_ = std::make_unique<ScopedHidDeviceListOverride>(listsOf({{kOld}, {kNew}}));
    ports_.setResponder([](std::span<const std::uint8_t>) { return kAck; });
    // The first open is the transaction's; the reopen on the new path fails.
    struct SecondOpenFails final : PortFactory {
        explicit SecondOpenFails(ScriptedPortFactory& inner) : inner_(inner) {}
        std::unique_ptr<SerialPort> openComPort(int n) override { return inner_.openComPort(n); }
        std::unique_ptr<SerialPort> openHidPort(std::wstring_view path) override {
            if (++opens_ == 2) {
                inner_.failOpens(1);
            }
            return inner_.openHidPort(path);
        }
        ScriptedPortFactory& inner_;
        int opens_ = 0;
    } factory(ports_);
    ScopedPortFactoryOverride use(factory);
    EXPECT_THROW(device_->restartSystem(true), UnableToOpenPortException);
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
    EXPECT_EQ(device_->getTransactionDepth(), 0);
    EXPECT_EQ(ports_.opened(), 1);
    EXPECT_EQ(ports_.closed(), 1);
}

TEST_F(IapRestart, OnAComPortTheLoaderIsNotStartedAtAll) {
    const auto onCom = KestrixDevice::assemble(4, L"", 84, {})->clone();
    ScriptedPortFactory com{ScriptedPort::Semantics::Com};
    ScopedPortFactoryOverride use(com);
    ScopedHidDeviceListOverride lists(listsOf({{kOld}}));
    try {
        onCom->loadFirmware(L"/fw/none.hex", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const NoDeviceFoundException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"DiRevAzFirmwareUploadStrategy::loadFirmware -- No USB-HID port used.");
    }
    EXPECT_TRUE(com.written().empty());
    EXPECT_EQ(lists.calls(), 0u);
}

}  // namespace
}  // namespace ZoDor
