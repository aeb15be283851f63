#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devicelib/core/DeviceNameSource.h"
#include "devicelib/core/ModelTable.h"
#include "devicelib/core/NoDeviceNameSource.h"

namespace ZoDor {
namespace {

struct Model {
    std::wstring name;
    int cells;
    bool planova;
};

// Every model the displays report, as they are sold; any code not listed is unknown.
const std::map<int, Model> kExpected = {
    {1, {L"Tessano 24", 0, false}},
    {2, {L"Tessano 24", 0, false}},
    {4, {L"Pelion", 0, false}},
    {5, {L"Corvelle", 40, false}},
    {50, {L"RDX Navora", 16, false}},
    {51, {L"Zelo 16", 16, false}},
    {53, {L"Keyloom", 0, false}},
    {54, {L"Tessano Nova 64", 64, false}},
    {56, {L"Tessano Nova 88", 88, false}},
    {58, {L"Tessano Linka 88", 88, false}},
    {68, {L"Eloria", 40, false}},
    {84, {L"Vivanta", 40, false}},
    {85, {L"Linkara", 40, false}},
    {97, {L"Rilavo", 16, false}},
    {100, {L"Solvina", 40, false}},
    {114, {L"Mirabel", 20, false}},
    {116, {L"Lumira 40", 40, false}},
    {120, {L"Lumira 80", 80, false}},
    {128, {L"Tessano 24", 20, false}},
    {129, {L"Planova 16", 16, true}},
    {130, {L"Planova 20", 24, true}},
    {131, {L"Planova 32", 32, true}},
    {132, {L"Planova 40", 40, true}},
    {134, {L"Planova 64", 64, true}},
    {135, {L"Planova 80", 80, true}},
    {136, {L"Tessano 84", 80, false}},
    {137, {L"Tessano 24", 40, false}},
    {138, {L"Planova 48", 48, true}},
    {139, {L"Planova 160", 160, true}},
    {140, {L"Planova 84", 84, true}},
};

constexpr int kNamedBySource = 144;

class FixedName : public DeviceNameSource {
public:
    std::wstring getName() const override { return L"Vellix 8"; }
};

TEST(ModelTable, EveryCodeHasItsNameCellsAndFamily) {
    const NoDeviceNameSource noName;
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        if (code == kNamedBySource) {
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(code);
        const auto it = kExpected.find(code);
        const Model expected = it != kExpected.end() ? it->second : Model{L"", 0, false};
        EXPECT_EQ(ModelTable::deviceName(byte, &noName), expected.name);
        EXPECT_EQ(ModelTable::numberOfCells(byte), expected.cells);
        EXPECT_EQ(ModelTable::isPlanova(byte), expected.planova);
        EXPECT_EQ(ModelTable::find(byte) != nullptr, it != kExpected.end());
    }
}

TEST(ModelTable, CodeWithoutOwnNameAsksTheNameSource) {
    const FixedName source;
    const NoDeviceNameSource noName;
    EXPECT_EQ(ModelTable::deviceName(kNamedBySource, &source), L"Vellix 8");
    EXPECT_EQ(ModelTable::deviceName(kNamedBySource, &noName), L"");
    EXPECT_EQ(ModelTable::deviceName(kNamedBySource, nullptr), L"");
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
        mutable int calls = 0;
    };
    const CountingSource source;
    EXPECT_EQ(ModelTable::deviceName(84, &source), L"Vivanta");
    EXPECT_EQ(ModelTable::deviceName(133, &source), L"");
    EXPECT_EQ(source.calls, 0);
}

}  // namespace
}  // namespace ZoDor
