/*
 * Checks that the device-type code, whatever the version, decides which of three firmware upload
 * strategies a device creates. The two code sets serve as the expected table: each value from 0 to
 * 255 must give the EPROM strategy, the IAP strategy, or, when it is in neither set, the one
 * without an upload. The other tests then check which service codes a device of each family
 * reports, and that the EPROM strategy refuses three calls by exception before it writes to the
 * port.
 */
#include <gtest/gtest.h>

#include <set>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/NoFirmwareUploadStrategy.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/DiRevAzFirmwareUploadStrategy.h"
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"
#include "tests/support/ScriptedPort.h"

namespace ZoDor {
namespace {

// The two sets must stay disjoint, since a code in both would be expected to give two strategy
// types at once.
const std::set<int> kEpromCodes = {4, 5, 50, 53, 54, 56, 58, 114, 116, 120};
const std::set<int> kIapCodes = {51, 84, 85, 97, 100, 129, 130, 131, 132, 134, 135, 138, 139, 140};

template <class T>
bool is(const FirmwareUploadStrategy& s) {
    // A dynamic_cast also accepts derived types, so the checks below hold only while none of the
    // three strategy classes derives from another.
    return dynamic_cast<const T*>(&s) != nullptr;
}

// The device-type code alone chooses the family; a strategy is made for its own device.
TEST(FirmwareStrategyChoice, EveryCodeGetsItsFamily) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 0; code <= 255; ++code) {
        const auto type = static_cast<std::uint8_t>(code);
        const auto device = KestrixDevice::assemble(3, L"", type, {});
        for (std::uint16_t version : {0, 1, 0x0103}) {
            const std::unique_ptr<FirmwareUploadStrategy> s =
                device->createFirmwareUploadStrategy(version);
            ASSERT_TRUE(s);
            EXPECT_EQ(is<EpromVersion11FirmwareUploadStrategy>(*s), kEpromCodes.count(code) == 1)
                << code;
            EXPECT_EQ(is<DiRevAzFirmwareUploadStrategy>(*s), kIapCodes.count(code) == 1) << code;
            EXPECT_EQ(is<NoFirmwareUploadStrategy>(*s),
                      kEpromCodes.count(code) == 0 && kIapCodes.count(code) == 0)
                << code;
            const std::unique_ptr<FirmwareUploadStrategy> copy = s->clone();
            // Dereferencing gives typeid the dynamic type, so a clone cut down to a base class
            // would be noticed.
            EXPECT_EQ(typeid(*copy), typeid(*s));
        }
    }
    // Without a device there is nothing to update.
    EXPECT_TRUE(is<NoFirmwareUploadStrategy>(
        *StrategySelection::create<FirmwareUploadStrategy>({5, 0, nullptr, nullptr})));
}

TEST(FirmwareStrategyChoice, ServicesOfEachFamily) {
    const auto epromDevice = KestrixDevice::assemble(3, L"", 5, {})->clone();
    const auto iapDevice = KestrixDevice::assemble(0, L"/dev/hidraw0", 84, {})->clone();
    for (int code = 0; code <= 40; ++code) {
        EXPECT_EQ(epromDevice->isServiceSupported(code), code == 0 || code == 11) << code;
        // Codes 29 and 30 are what the IAP device offers beyond the EPROM one.
        EXPECT_EQ(iapDevice->isServiceSupported(code),
                  code == 0 || code == 11 || code == 29 || code == 30)
            << code;
    }
}

TEST(FirmwareStrategyChoice, TheEpromLoaderDoesNotRestartOrUpdateProcessors) {
    const auto device = KestrixDevice::assemble(3, L"", 5, {});
    EpromVersion11FirmwareUploadStrategy strategy(*device);
    kxtest::ScriptedPort port;
    const std::wstring notSupported = L"Service isn't supported for currently selected device.";
    const struct {
        std::function<void()> call;
        std::wstring prefix;
    } cases[] = {
        {[&] { strategy.restartSystem(port, true); },
         L"EpromVersion11FirmwareUploadStrategy::restartSystem -- "},
        {[&] { strategy.executeBrailleFirmwareUpdate(port, L"8051.hex", nullptr); },
         L"NoFirmwareUploadStrategy::executeBrailleFirmwareUpdate -- "},
        {[&] { strategy.executeUsbFirmwareUpdate(port, L"vnc2.rom", nullptr); },
         L"NoFirmwareUploadStrategy::executeUsbFirmwareUpdate -- "},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const WrongProtocolVersionException& e) {
            // The prefix is part of the contract: two of the three messages name
            // NoFirmwareUploadStrategy although the call goes to the EPROM strategy.
            EXPECT_EQ(e.getMessage(), c.prefix + notSupported);
        }
    }
    EXPECT_TRUE(port.written().empty());
}

}  // namespace
}  // namespace ZoDor
