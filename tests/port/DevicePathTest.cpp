/*
 * Checks two linked rules: which HID device paths are accepted and what product id is read from
 * them, and how the vendor id comes from the settings. The path table passes the vendor
 * explicitly, while a later test leaves it out so that the configured one applies. Environment
 * variables are changed through scoped objects, so each setting lasts only as long as its object.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devicelib/platform/HidVendorId.h"
#include "devicelib/port/DevicePath.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace {

using namespace ZoDor;

constexpr std::uint16_t kVendor = 0xa1b2;
// Preset for the output argument; finding it unchanged shows that a rejected path writes no
// product id. No accepted case yields this value.
constexpr std::uint16_t kUntouched = 0xBEEF;

struct PathCase {
    const char* name;
    const wchar_t* path;
    std::optional<std::uint16_t> productId;  // nothing: rejected
};

class CheckDevicePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CheckDevicePathTest, AcceptsOnlySupportedVendorPathsAndReadsTheProductId) {
    const PathCase& c = GetParam();
    std::uint16_t productId = kUntouched;
    const bool accepted = checkDevicePath(c.path, productId, kVendor);
    EXPECT_EQ(accepted, c.productId.has_value()) << c.path;
    // For a rejected path value_or gives the preset, so one line checks both the id read and the
    // untouched argument.
    EXPECT_EQ(productId, c.productId.value_or(kUntouched)) << c.path;
}

// The interface part counts only when complete: mi_00 has to be followed by #, so mi_00x is
// refused, as is mi_01. A product id may end the path, and 1054 comes back as 0x1054 rather than
// its low byte.
INSTANTIATE_TEST_SUITE_P(
    Paths, CheckDevicePathTest,
    ::testing::Values(
        PathCase{"Hidraw", L"hidraw:hid#vid_a1b2&pid_0054#1-2:1.0", 0x0054},
        PathCase{"Virtual", L"virtual:/tmp/x/hid#vid_a1b2&pid_0036#sim.1", 0x0036},
        // Of a composite device only interface 0.
        PathCase{"InterfaceZero", L"hidraw:hid#vid_a1b2&pid_0054&mi_00#1-2:1.0", 0x0054},
        PathCase{"InterfaceOne", L"hidraw:hid#vid_a1b2&pid_0054&mi_01#1-2:1.1", std::nullopt},
        PathCase{"InterfaceZeroWithoutHash", L"hidraw:hid#vid_a1b2&pid_0054&mi_00x#1-2:1.0",
                 std::nullopt},
        // The vendor text is exact and case-sensitive.
        PathCase{"UpperCaseVendor", L"hidraw:hid#vid_A1B2&pid_0054#1-2:1.0", std::nullopt},
        PathCase{"UpperCaseMarkers", L"hidraw:HID#VID_a1b2&PID_0054#1-2:1.0", std::nullopt},
        PathCase{"OtherVendor", L"hidraw:hid#vid_f4e5&pid_0054#1-2:1.0", std::nullopt},
        PathCase{"NoHidMarker", L"hidraw:vid_a1b2&pid_0054#1-2:1.0", std::nullopt},
        // Exactly four hexadecimal digits; the full 16-bit value comes back.
        PathCase{"UpperCaseProduct", L"hidraw:hid#vid_a1b2&pid_008A#1-2:1.0", 0x008A},
        PathCase{"LowerCaseProduct", L"hidraw:hid#vid_a1b2&pid_008a#1-2:1.0", 0x008A},
        PathCase{"SixteenBitProduct", L"hidraw:hid#vid_a1b2&pid_1054#1-2:1.0", 0x1054},
        PathCase{"ProductAtTheEnd", L"hidraw:hid#vid_a1b2&pid_ffff", 0xFFFF},
        PathCase{"FiveDigits", L"hidraw:hid#vid_a1b2&pid_10054#1-2:1.0", std::nullopt},
        PathCase{"ThreeDigits", L"hidraw:hid#vid_a1b2&pid_054#1-2:1.0", std::nullopt},
        PathCase{"NotHex", L"hidraw:hid#vid_a1b2&pid_00g4#1-2:1.0", std::nullopt},
        PathCase{"NoDigits", L"hidraw:hid#vid_a1b2&pid_", std::nullopt},
        PathCase{"BlankInDigits", L"hidraw:hid#vid_a1b2&pid_ 054#", std::nullopt},
        PathCase{"Empty", L"", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CheckDevicePathTest, UsesTheConfiguredVendor) {
    std::uint16_t productId = 0;
    {
        // The upper-case setting still matches the lower-case vid_a1b2 in the path: case matters
        // in the path but not in the setting.
        kxtest::ScopedEnvironmentVariable vendor("KESTRIX_VENDOR_ID", std::string("A1B2"));
        EXPECT_TRUE(checkDevicePath(L"hidraw:hid#vid_a1b2&pid_0054#1", productId));
        EXPECT_FALSE(checkDevicePath(L"hidraw:hid#vid_f4e5&pid_0054#1", productId));
    }
    // With the variable unset and the configuration path leading nowhere, neither source can
    // supply a vendor, so the default applies, and it accepts vid_f4e5.
    kxtest::ScopedEnvironmentVariable none("KESTRIX_VENDOR_ID", std::nullopt);
    kxtest::ScopedEnvironmentVariable noFile("KESTRIX_CONFIG",
                                             std::string("/nonexistent/kestrix.conf"));
    EXPECT_TRUE(checkDevicePath(L"hidraw:hid#vid_f4e5&pid_0054#1", productId));
}

struct VendorCase {
    const char* name;
    std::optional<std::string> setting;
    std::uint16_t expected;
};

class VendorIdSettingTest : public ::testing::TestWithParam<VendorCase> {};

TEST_P(VendorIdSettingTest, FourHexDigitsOrTheDefault) {
    // Keeps a configuration file on the test machine from supplying the vendor when the variable
    // is unset or invalid.
    kxtest::ScopedEnvironmentVariable noFile("KESTRIX_CONFIG",
                                             std::string("/nonexistent/kestrix.conf"));
    kxtest::ScopedEnvironmentVariable vendor("KESTRIX_VENDOR_ID", GetParam().setting);
    EXPECT_EQ(configuredHidVendorId(), GetParam().expected);
}

// A value counts only with exactly four hex digits: 0x12 has four characters, but x is no digit,
// so the default is used.
INSTANTIATE_TEST_SUITE_P(Settings, VendorIdSettingTest,
                         ::testing::Values(VendorCase{"LowerCase", "a1b2", 0xa1b2},
                                           VendorCase{"UpperCase", "A1B2", 0xa1b2},
                                           VendorCase{"LeadingZeros", "0001", 0x0001},
                                           VendorCase{"Unset", std::nullopt, kDefaultHidVendorId},
                                           VendorCase{"FiveDigits", "12345", kDefaultHidVendorId},
                                           VendorCase{"ThreeDigits", "123", kDefaultHidVendorId},
                                           VendorCase{"CPrefix", "0x12", kDefaultHidVendorId},
                                           VendorCase{"NotHex", "a1g2", kDefaultHidVendorId}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
