/*
 * Compares the device library's model, strategy and HID product tables with the simulator's tables
 * by walking every one-byte model code and every 16-bit product id and asking both sides the same
 * question. Fixed expectations back this up where two tables could agree and still be wrong. The
 * last two tests pass small name sources by pointer to see when a name lookup calls them. The
 * tests share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "devicelib/core/DeviceNameSource.h"
#include "devicelib/core/ModelTable.h"
#include "devicelib/core/NoDeviceNameSource.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/HidProductTable.h"
#include "sim/model/ModelTable.h"

namespace ZoDor {
namespace {

// For this code the name comes from the DeviceNameSource; without a source it is empty.
constexpr int kNamedBySource = 144;

class FixedName : public DeviceNameSource {
public:
    std::wstring getName() const override { return L"Vellix 8"; }
};

// Searches the list itself, because lookup() hands back a ModelInfo for every code and so can't
// show whether the code is listed.
bool simulatorKnows(std::uint8_t code) {
    const auto& models = kxsim::ModelTable::all();
    return std::any_of(models.begin(), models.end(),
                       [code](const kxsim::ModelInfo& m) { return m.code == code; });
}

// The simulator's model table is written on its own from the displays' side; the two must
// agree on every code.
TEST(ModelTable, AgreesWithTheSimulatedDisplays) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const auto byte = static_cast<std::uint8_t>(code);
        const kxsim::ModelInfo model = kxsim::ModelTable::lookup(byte);
        EXPECT_EQ(ModelTable::find(byte) != nullptr, simulatorKnows(byte));
        EXPECT_EQ(ModelTable::deviceName(byte, nullptr), fromUtf8(model.name));
        EXPECT_EQ(ModelTable::numberOfCells(byte), model.cells);
        // The prefix includes the trailing space, so only a name with a further word after it
        // counts.
        EXPECT_EQ(ModelTable::isPlanova(byte), model.name.starts_with("Planova "));
    }
}

// Quirks the devices have, whatever either table says: cell counts that differ from the
// number in the name, and one name for four codes.
TEST(ModelTable, KeepsTheDevicesOwnCellCountsAndNames) {
    EXPECT_EQ(ModelTable::numberOfCells(130), 24);
    EXPECT_EQ(ModelTable::numberOfCells(136), 80);
    for (std::uint8_t code : {1, 2, 128, 137}) {
        // int{code} makes a failure print the number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(ModelTable::deviceName(code, nullptr), L"Tessano 24") << int{code};
    }
    // Codes 128 and 137 are both named "Tessano 24" yet have 20 and 40 cells, so a cell count must
    // not be derived from the name.
    EXPECT_EQ(ModelTable::numberOfCells(128), 20);
    EXPECT_EQ(ModelTable::numberOfCells(137), 40);
}

// The model groups choose the families; each family that queries the display at creation must
// be chosen exactly for the models whose simulated display answers that query.
TEST(ModelTable, GroupsChooseWhatTheSimulatedDisplaysSpeak) {
    using kxsim::Family;
    using kxsim::hasFamily;
    for (int code = 0; code <= 255; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        const Family speaks = kxsim::ModelTable::lookup(byte).families;
        // Versions 1 and 2 sit on either side of the service info threshold below; 0x0100 is 256
        // and therefore counts as above it.
        for (std::uint16_t version : {0, 1, 2, 3, 0x0100, 0x0102, 0x0103, 0x0200}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " version " << version);
            const StrategyFamilies chosen = StrategySelection::selectAll(byte, version);
            const auto family = [&](StrategyInterface which) {
                return std::wstring(chosen[static_cast<std::size_t>(which)]);
            };
            const std::wstring serial = family(StrategyInterface::SerialNumber);
            // Comparing two booleans catches both errors: a strategy chosen for a display that
            // can't answer it, and one missing for a display that can.
            EXPECT_EQ(serial == L"InfoModeSerialNumberRequestStrategy",
                      hasFamily(speaks, Family::InfoMode));
            EXPECT_EQ(serial == L"VellixSerialNumberRequestStrategy",
                      hasFamily(speaks, Family::Vellix));
            EXPECT_EQ(serial == L"QdxSerialNumberRequestStrategy" ||
                          serial == L"DiRevAzSerialNumberRequestStrategy",
                      hasFamily(speaks, Family::ExtendedSerialNumber));
            // Here any choice other than the null family counts as querying the display.
            EXPECT_EQ(family(StrategyInterface::FirmwareVersion) !=
                          StrategySelection::nullFamily(StrategyInterface::FirmwareVersion),
                      hasFamily(speaks, Family::ExtendedFirmwareVersion));
            EXPECT_EQ(family(StrategyInterface::BluetoothVersion) !=
                          StrategySelection::nullFamily(StrategyInterface::BluetoothVersion),
                      hasFamily(speaks, Family::ExtendedBluetooth));
            // A model with only ServiceInfoFromVersion2 must get the null family at version 1 and
            // a real one at version 2.
            EXPECT_EQ(family(StrategyInterface::ServiceInfo) !=
                          StrategySelection::nullFamily(StrategyInterface::ServiceInfo),
                      hasFamily(speaks, Family::ServiceInfo) ||
                          (hasFamily(speaks, Family::ServiceInfoFromVersion2) && version >= 2));
        }
    }
}

TEST(HidProducts, AgreeWithTheSimulatedDisplays) {
    for (int id = 0; id <= 0xFFFF; ++id) {
        const auto productId = static_cast<std::uint16_t>(id);
        const std::optional<HidProductKind> kind = supportedHidProductKind(productId);
        // An empty optional equals neither kind, so for an unsupported id the simulator must deny
        // both. ASSERT stops at the first mismatch instead of reporting up to 65536 ids.
        ASSERT_EQ(kind == HidProductKind::Native, kxsim::ModelTable::isNativeProductId(productId))
            << id;
        ASSERT_EQ(kind == HidProductKind::SerialBridge,
                  kxsim::ModelTable::isBridgeProductId(productId))
            << id;
        ASSERT_EQ(isNativeHidProduct(productId), kind == HidProductKind::Native) << id;
    }
}

TEST(ModelTable, CodeWithoutOwnNameAsksTheNameSource) {
    const FixedName source;
    const NoDeviceNameSource noName;
    EXPECT_EQ(ModelTable::deviceName(kNamedBySource, &source), L"Vellix 8");
    EXPECT_EQ(ModelTable::deviceName(kNamedBySource, &noName), L"");
    EXPECT_EQ(ModelTable::deviceName(kNamedBySource, nullptr), L"");
    // No source is passed here, so the 8 cells depend on the code alone.
    EXPECT_EQ(ModelTable::numberOfCells(kNamedBySource), 8);
    EXPECT_FALSE(ModelTable::isPlanova(kNamedBySource));
}

TEST(ModelTable, OtherCodesNeverAskTheNameSource) {
    class CountingSource : public DeviceNameSource {
    public:
        std::wstring getName() const override {
            ++calls;
            return L"wrong";
        }
        // Mutable because getName() is const but must still count its calls.
        mutable int calls = 0;
    };
    const CountingSource source;
    EXPECT_EQ(ModelTable::deviceName(84, &source), L"Vivanta");
    // An empty name alone is no reason to ask the source: code 133 stays unnamed even though one
    // is available.
    EXPECT_EQ(ModelTable::deviceName(133, &source), L"");
    EXPECT_EQ(source.calls, 0);
}

}  // namespace
}  // namespace ZoDor
